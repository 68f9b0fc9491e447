/*
 * Holds a fixed, compile-time table of 28 videos and answers lookups on it by id, by channel and
 * by substring search, plus a display caption for each channel. Each lookup scans the whole table
 * in order. Results are pointers into, or a span over, the static array, so they stay valid for
 * the life of the program and callers own nothing. The table is never modified, so the functions
 * share no changing state.
 */
#include "Catalogue.h"

#include <array>

namespace Portal {

namespace {

using enum Channel;

// The demo portal's whole programme; invented titles.
constexpr std::array<Video, 28> kVideos{{
    {1, Movie, "星河彼岸", "2023", "科幻 / 冒险", "评分 8.7",
     "一艘迷航的考察船在银河边缘收到来自故乡的求救信号。", 220, 280},
    {2, Movie, "长安夜行", "2022", "古装 / 悬疑", "评分 8.4",
     "上元节前夜，一名不良人在长安城里追查失踪的画师。", 10, 40},
    {3, Movie, "海风的约定", "2021", "爱情 / 剧情", "评分 7.9",
     "两个在海岛长大的少年，十年后在同一座灯塔下重逢。", 180, 210},
    {4, Movie, "最后的守灯人", "2024", "剧情", "评分 8.9",
     "老人独自守护孤岛灯塔四十年，直到最后一艘船驶过。", 30, 330},
    {5, Movie, "雪落无声", "2020", "犯罪 / 悬疑", "评分 8.1",
     "北方小城的一场大雪，掩盖了一桩二十年前的旧案。", 200, 240},
    {6, Movie, "追风少年", "2023", "运动 / 励志", "评分 7.6",
     "乡村中学的自行车队，向全国联赛发起挑战。", 90, 140},
    {7, Tv, "青梅时节", "2024", "都市 / 爱情", "全 36 集", "一家老字号茶馆里，三代人的悲欢与相守。",
     120, 160},
    {8, Tv, "山海经纬", "2023", "奇幻 / 古装", "全 48 集",
     "测绘师少女踏遍九州，绘出一幅会说话的地图。", 260, 300},
    {9, Tv, "律政新人", "2022", "职场 / 剧情", "全 30 集",
     "初出茅庐的律师在第一起案子里就碰上了自己的老师。", 210, 190},
    {10, Tv, "胡同里的春天", "2021", "家庭 / 生活", "全 40 集", "一条老胡同拆迁前的最后一个春天。",
     340, 20},
    {11, Tv, "深海密令", "2024", "谍战 / 悬疑", "更新至 18 集",
     "潜艇上的译电员发现，密码本里藏着第二套密令。", 190, 230},
    {12, Tv, "小镇医生", "2020", "生活 / 温情", "全 24 集",
     "返乡的年轻医生，在山区小镇开起了一间诊所。", 100, 60},
    {13, Entertainment, "歌声里的城市", "2024", "音乐 / 真人秀", "每周六更新",
     "十位歌手走进十座城市，用一首歌写下一座城。", 300, 340},
    {14, Entertainment, "周末去哪儿", "2023", "旅行 / 真人秀", "第 3 季",
     "明星嘉宾带着五百元预算，过一个说走就走的周末。", 40, 80},
    {15, Entertainment, "美食大冒险", "2024", "美食 / 纪实", "每周五更新",
     "从街边小吃到深山秘方，寻找一道菜背后的故事。", 15, 50},
    {16, Entertainment, "笑声俱乐部", "2022", "喜剧 / 脱口秀", "第 5 季",
     "新人喜剧演员的舞台，一晚上只有五分钟。", 50, 20},
    {17, Entertainment, "少年合唱团", "2023", "音乐 / 成长", "全 12 期",
     "来自山区的孩子们，第一次站上城市的舞台。", 160, 200},
    {18, Entertainment, "家居改造王", "2021", "生活 / 设计", "第 2 季",
     "二十平米的老房子，能变出怎样的家？", 80, 120},
    {19, Comic, "小龙历险记", "2024", "冒险 / 亲子", "更新至 52 集",
     "一条不会喷火的小龙，踏上寻找火种的旅程。", 130, 170},
    {20, Comic, "星际猫侦探", "2023", "科幻 / 推理", "全 26 集",
     "太空站上的橘猫侦探，专破机器人也想不通的案子。", 25, 270},
    {21, Comic, "机甲少年", "2022", "热血 / 机甲", "全 24 集",
     "废品站里捡到的旧机甲，竟是传说中的初代原型机。", 0, 220},
    {22, Comic, "云端学院", "2024", "奇幻 / 校园", "更新至 10 集",
     "漂浮在云上的魔法学院，今年只招收了一名新生。", 190, 280},
    {23, Comic, "熊猫面馆", "2021", "治愈 / 日常", "全 52 集",
     "竹林边的面馆，老板是一只手艺很好的熊猫。", 95, 35},
    {24, Comic, "时间邮差", "2023", "奇幻 / 温情", "全 13 集", "专门投递寄往过去的信件的邮差少女。",
     240, 320},
    {25, Live, "新闻直播间", "", "新闻 / 资讯", "直播中", "全天候滚动播报国内外要闻。", 215, 235},
    {26, Live, "体育赛事频道", "", "体育 / 赛事", "直播中",
     "足球、篮球与乒乓球的精彩赛事实时直播。", 110, 150},
    {27, Live, "音乐现场", "", "音乐 / 演出", "直播中", "乐队现场演出与音乐节实况。", 280, 320},
    {28, Live, "电竞赛场", "", "游戏 / 电竞", "直播中", "职业联赛与高校电竞邀请赛。", 260, 200},
}};

} // namespace

// The span covers all 28 entries in table order, which is also ascending id order.
std::span<const Video> AllVideos() {
    return kVideos;
}

// A linear scan that returns the first entry with that id, or nullptr for an unknown id such as 0
// or 29.
const Video* FindVideo(int id) {
    for (const auto& video : kVideos) {
        if (video.id == id)
            return &video;
    }
    return nullptr;
}

// Matches keep table order, so Live yields ids 25, 26, 27 and 28. A channel with no videos gives
// an empty vector.
std::vector<const Video*> VideosOf(Channel channel) {
    std::vector<const Video*> found;
    for (const auto& video : kVideos) {
        if (video.channel == channel)
            found.push_back(&video);
    }
    return found;
}

std::vector<const Video*> SearchVideos(std::string_view word) {
    std::vector<const Video*> found;
    // An empty word would be found at position 0 of every string and match all 28 videos, so it
    // returns nothing instead.
    if (word.empty())
        return found;
    for (const auto& video : kVideos) {
        // The match is byte-wise and case-sensitive. A video is pushed at most once, even when
        // several fields match. For example, "悬疑" appears only in tags, and matches videos 2, 5
        // and 11.
        if (video.title.find(word) != std::string_view::npos ||
            video.tags.find(word) != std::string_view::npos ||
            video.summary.find(word) != std::string_view::npos)
            found.push_back(&video);
    }
    return found;
}

std::string_view ChannelCaption(Channel channel) {
    switch (channel) {
    case Movie:
        return "电影";
    case Tv:
        return "电视剧";
    case Entertainment:
        return "综艺";
    case Comic:
        return "动漫";
    case Live:
        return "直播";
    }
    // Reached only for a value outside the five enumerators, such as static_cast<Channel>(9),
    // which gets an empty caption.
    return "";
}

} // namespace Portal
