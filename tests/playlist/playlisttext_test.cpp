// Texts the playlist and the bar show: the current track's length, and the open dialog's filter
// as the Qt file dialog takes it.
#include "playlisttext.h"

#include <gtest/gtest.h>

TEST(PlaylistText, LengthTextSwitchesToHoursAtOneHour) {
    const std::vector<std::pair<uint32_t, const char*>> cases = {
        {0, "00:00"},           {999, "00:00"},      // seconds truncated
        {61000, "01:01"},       {3599999, "59:59"},  // the longest "nn:ss"
        {3600000, "01:00:00"},                       // exactly one hour
        {3723000, "01:02:03"},  {86399999, "23:59:59"},
        {86400000, "00:00:00"},                             // a day or more wraps: hours within a day
        {90061000, "01:01:01"}, {4294967295u, "17:02:47"},  // the largest length there is: 1193 h 2 min 47 s
    };
    for (const auto& [ms, text] : cases) EXPECT_EQ(LengthText(ms), QString::fromLatin1(text)) << ms;
}

TEST(PlaylistText, NameFiltersCarryThePatternsOfEveryPair) {
    const QString native = "*.wav;*.mp3;";
    // Only native extensions: the description is the pattern list itself.
    EXPECT_EQ(OpenDialogNameFilters(OpenDialogFilter(native, "", "")), QStringList{"*.wav;*.mp3; (*.wav *.mp3)"});
    EXPECT_EQ(OpenDialogNameFilters(OpenDialogFilter(native, "*.aac;", "*.cda;")),
              (QStringList{
                  "All playable files  (*.wav *.mp3 *.aac *.cda)", "BASS native files (*.wav;*.mp3;) (*.wav *.mp3)",
                  "Winamp plug-in supported files (*.aac;) (*.aac)", "BASS add-on supported files (*.cda;) (*.cda)"}));
    // A pair without patterns offers nothing to choose.
    EXPECT_EQ(OpenDialogNameFilters(OpenDialogFilter("", "", "")), QStringList{});
}
