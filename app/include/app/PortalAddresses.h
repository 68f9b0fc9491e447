#pragma once
// The addresses the program opens by itself, on the portal web site and on the service host.
// Each is built on first use from the base addresses in AppConfig and kept for the life of
// the process.

#include <string>

// The base addresses of this build (scheme, host and, here, an optional port).
extern const wchar_t kPortalBase[];
extern const wchar_t kStatisticsBase[];

std::wstring HomeUrl();
std::wstring ChannelUrl1();
std::wstring ChannelUrl2();
std::wstring ChannelUrl3();
std::wstring ChannelUrl4();
std::wstring LiveUrl();
std::wstring FavoriteUrl();
std::wstring HistoryUrl();
std::wstring SearchUrlPrefix();
std::wstring StartPageUrl();
std::wstring UpdateCheckUrl();

// The search word as it follows SearchUrlPrefix: UTF-8, every byte but ASCII letters and
// digits written as "%" and two upper-case hexadecimal digits.
std::wstring EncodeSearchWord(const std::wstring& word);
