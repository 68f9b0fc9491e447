#pragma once

#include <span>
#include <string_view>
#include <vector>

namespace Portal {

// Channel numbers are the "channelId" values of the channel addresses; live broadcasts are
// their own section.
enum class Channel { Movie = 1, Tv = 2, Entertainment = 3, Comic = 4, Live = 5 };

struct Video {
    int id;
    Channel channel;
    std::string_view title;
    std::string_view year;
    std::string_view tags;
    std::string_view note; // rating, episode count or "直播中"
    std::string_view summary;
    int hueFrom; // poster gradient, degrees on the colour wheel
    int hueTo;
};

std::span<const Video> AllVideos();
const Video* FindVideo(int id);
std::vector<const Video*> VideosOf(Channel channel);

// Titles, tags and summaries that contain the word (byte-wise, so any UTF-8 word works).
std::vector<const Video*> SearchVideos(std::string_view word);

std::string_view ChannelCaption(Channel channel);

} // namespace Portal
