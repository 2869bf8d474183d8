/*
 * Fills a TPlaylist with a fixed-seed collection that is the same on every run. For each group it
 * calls NewGroup, takes the group just added as the last one, and appends perGroup TStreamInfo
 * records built from random words. Artist, album, year and genre are drawn anew every twelfth
 * track. That count runs across groups, so an album can cross a group border.
 */
#pragma once
// The music collection the playlist benchmarks measure: artists with albums of about twelve
// tracks, titles from a word list (some with accented letters), full paths as file names. The
// same seed always gives the same collection.
#include "tplaylist.h"

#include <QString>
#include <iterator>
#include <random>

// Appends `groups` groups of `perGroup` tracks each to the playlist.
inline void GenerateCollection(TPlaylist& p, int groups, int perGroup) {
    // std::mt19937's output sequence is fixed by the standard, so seed 7 gives the same collection
    // on any platform.
    std::mt19937 rng(7);
    const char* words[] = {"love",  "night",  "blue",    "road",   "fire", "river", "heart", "light",
                           "stone", "dream",  "rain",    "summer", "city", "ghost", "gold",  "wild",
                           "echo",  "shadow", "morning", "home",   "Über", "café",  "señor", "naïve"};
    const char* genres[] = {"Rock", "Pop", "Jazz", "Blues", "Electronic", "Classical", "Folk", "Hip-Hop"};
    auto word = [&] { return QString::fromUtf8(words[rng() % std::size(words)]); };
    int track = 0;
    for (int g = 0; g < groups; ++g) {
        p.NewGroup(QStringLiteral("Group %1 & friends").arg(g + 1));
        // Assumes NewGroup appends, so the new group sits at GroupCount() - 1.
        TMediaGroup* group = p.Group(p.GroupCount() - 1);
        QString artist, album, year, genre;
        for (int i = 0; i < perGroup; ++i, ++track) {
            // The track counter is not reset per group. With 10 groups of 10000, track 10000 gives
            // 10000 % 12 = 4, so the second group opens at the fifth track of an album begun at
            // track 9996.
            if (track % 12 == 0) {
                artist = QStringLiteral("The %1 %2s").arg(word(), word());
                album = word() + " " + word();
                year = QString::number(1960 + rng() % 60);
                genre = QString::fromLatin1(genres[rng() % std::size(genres)]);
            }
            TStreamInfo s;
            // About one title in three gets a " (word mix)" suffix.
            s.Title = word() + " " + word() + (rng() % 3 == 0 ? " (" + word() + " mix)" : QString());
            s.Title[0] = s.Title[0].toUpper();
            s.Artist = artist;
            s.Album = album;
            s.Year = year;
            s.Genre = genre;
            // Track numbers run 1 to 12 and appear zero-padded in the path, so 7 becomes "07".
            s.Track = static_cast<uint8_t>(track % 12 + 1);
            s.FileName = QStringLiteral("/home/user/Music/%1/%2/%3 - %4.mp3")
                             .arg(artist, album)
                             .arg(s.Track, 2, 10, QChar('0'))
                             .arg(s.Title);
            // Sizes fall from 3000000 to 11999999. Durations below fall from 120000 to 419999, and
            // bit rates are 128, 192, 256 or 320.
            s.FileSize = static_cast<int32_t>(3000000 + rng() % 9000000);
            s.SampleRate = 44100;
            s.BitRate = 128 + 64 * static_cast<int32_t>(rng() % 4);
            s.BitsPerSample = 16;
            s.Duration = static_cast<int32_t>(120000 + rng() % 300000);
            s.Channels = 2;
            s.Format = 0x10002;
            s.GenreID = static_cast<uint8_t>(rng() % 148);
            // One item in ten carries a comment with an ampersand and quotes, text the XML writer
            // and reader must escape.
            if (rng() % 10 == 0) s.Comment = "Ripped from the original vinyl & \"remastered\"";
            p.AppendItem(group, s);
        }
    }
}
