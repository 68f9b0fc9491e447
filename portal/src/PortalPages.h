#pragma once

#include "Catalogue.h"
#include "Database.h"

#include <string>
#include <string_view>
#include <vector>

namespace Portal {

// Every page is complete UTF-8 HTML in the shared layout. Whatever came from a request
// (package name, search word, client identifier) is escaped here, at the point of output.
std::string HomePage(std::string_view packageName);
std::string ChannelPage(Channel channel);
std::string LivePage();
std::string FavoritesPage(std::string_view clientId, const std::vector<int>& videoIds);
std::string HistoryPage(const std::vector<HistoryEntry>& entries);
std::string SearchPage(std::string_view word, const std::vector<const Video*>& found);
std::string StartPage();
std::string DetailPage(const Video& video, std::string_view clientId, bool isFavorite);
std::string ErrorPage(int status, std::string_view message);

std::string PosterSvg(const Video& video);

std::string DetailUrl(int videoId);
std::string FavoritesUrl(std::string_view clientId);

// The shared frame of every portal page: top bar, navigation, search box, client badge.
std::string Layout(std::string_view title, std::string_view activeNav, std::string_view body);

std::string FormatTime(std::int64_t secondsSinceEpoch);

} // namespace Portal
