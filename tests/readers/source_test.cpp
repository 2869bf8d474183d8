// Reading through files: names with blanks and non-ASCII characters, non-files, empty files,
// and the cached windows of the file source against plain reads.
#include "readerfixtures.h"
#include "taacfile.h"
#include "tbytesource.h"
#include "testsupport.h"
#include "tid3v1.h"
#include "tid3v2.h"
#include "tmpegaudio.h"
#include "toggvorbis.h"
#include "twavfile.h"
#include "twmafile.h"
#include <QDir>
#include <gtest/gtest.h>
#include <random>

using namespace fixtures;

TEST(FileSource, CachedReadsMatchTheFile) {
    testsupport::TTempDir dir;
    std::string content(50000, '\0');
    // The fixed seed 7 makes the content and the sequence of reads the same on every run.
    std::mt19937 random(7);
    for (char& c : content) c = char(random());
    const QString name = dir.file("data.bin");
    testsupport::WriteFile(name, content);
    TFileSource file;
    ASSERT_TRUE(file.Open(name));
    EXPECT_EQ(file.Size(), 50000);
    std::vector<char> buffer(20000);
    for (int i = 0; i < 2000; ++i) {
        // Mostly small reads near the ends, some large ones, some past the end.
        const int64_t position = i % 3 == 0   ? int64_t(random() % 60000)
                                 : i % 3 == 1 ? int64_t(random() % 300)
                                              : 50000 - int64_t(random() % 9000);
        const int64_t count = i % 10 == 0 ? int64_t(random() % 20000) : int64_t(random() % 600);
        // The expected result is the bytes left, clamped to [0, count]. For example, position
        // 49800 with count 500 gives 200, and position 55000 gives 0.
        const int64_t expected = std::clamp<int64_t>(50000 - position, 0, count);
        ASSERT_EQ(file.ReadAt(position, buffer.data(), count), expected) << position << " " << count;
        // The position is capped at 50000 because substr throws for a start past the end. At 50000
        // it returns an empty string.
        ASSERT_EQ(std::string(buffer.data(), size_t(expected)),
                  content.substr(size_t(std::min<int64_t>(position, 50000)), size_t(expected)));
    }
    EXPECT_EQ(file.ReadAt(-1, buffer.data(), 10), 0);
    // Only 10 bytes remain at 49990, so an exact read of 11 must fail.
    EXPECT_FALSE(file.ReadExact(49990, buffer.data(), 11));
}

TEST(FileSource, NamesAndNonFiles) {
    testsupport::TTempDir dir;
    // The folder and file names use blanks and non-ASCII characters, so opening must not depend on
    // a local 8-bit encoding.
    const QString folder = dir.file(QString::fromUtf8("Mötley Crüe – 東京"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString name = folder + QString::fromUtf8("/01 Ünïcode name ♫.mp3");
    testsupport::WriteFile(name, Id3v2Tag(3, Id3v2Frame(3, "TIT2", Latin1Text("Named"))) + Mp3Frames(100)
                                     + Id3v1Tag("One", "", "", "", "", 0));
    TMPEGaudio mpeg;
    ASSERT_TRUE(mpeg.ReadFromFile(name));
    EXPECT_TRUE(mpeg.Valid());
    EXPECT_EQ(mpeg.ID3v2.Title, "Named");
    EXPECT_EQ(mpeg.ID3v1.Title, "One");

    TFileSource source;
    EXPECT_FALSE(source.Open(folder));  // a directory
    EXPECT_FALSE(source.Open(folder + "/missing.mp3"));
    EXPECT_FALSE(source.Open(QString()));
    EXPECT_FALSE(mpeg.ReadFromFile(folder));
    EXPECT_FALSE(mpeg.Valid());
}

// On the empty file, the MPEG, AAC, ID3v1, ID3v2 and APE readers report a successful read, while
// Ogg, WMA and WAV report failure. None may claim valid content for any of the three names.
TEST(FileSource, EveryReaderOnEmptyMissingAndFolderNames) {
    testsupport::TTempDir dir;
    const QString empty = dir.file("empty file");
    testsupport::WriteFile(empty, "");
    for (const QString& name : {empty, dir.path(), dir.file("missing")}) {
        SCOPED_TRACE(qPrintable(name));
        TMPEGaudio mpeg;
        TOggVorbis ogg;
        TAACfile aac;
        TWMAfile wma;
        TWAVfile wav;
        TID3v1 v1;
        TID3v2 v2;
        TAPETag ape;
        const bool isFile = name == empty;
        EXPECT_EQ(mpeg.ReadFromFile(name), isFile);
        EXPECT_FALSE(ogg.ReadFromFile(name));
        EXPECT_EQ(aac.ReadFromFile(name), isFile);
        EXPECT_FALSE(wma.ReadFromFile(name));
        EXPECT_FALSE(wav.ReadFromFile(name));
        EXPECT_EQ(v1.ReadFromFile(name), isFile);
        EXPECT_EQ(v2.ReadFromFile(name), isFile);
        EXPECT_EQ(ape.ReadFromFile(name), isFile);
        EXPECT_FALSE(mpeg.Valid() || ogg.Valid() || aac.Valid() || wma.Valid || wav.Valid || v1.Exists || v2.Exists
                     || ape.Exists);
    }
}

TEST(Readers, ResetBetweenReads) {
    // The engine reuses one object of each reader: a second read must not keep the first's results.
    testsupport::TTempDir dir;
    const QString tagged = dir.file("tagged.mp3"), bare = dir.file("bare.mp3");
    testsupport::WriteFile(tagged, Id3v2Tag(3, Id3v2Frame(3, "TIT2", Latin1Text("First"))) + Mp3Frames(100)
                                       + Id3v1Tag("One", "", "", "", "", 0));
    testsupport::WriteFile(bare, std::string(100, 'x'));
    TMPEGaudio mpeg;
    ASSERT_TRUE(mpeg.ReadFromFile(tagged));
    ASSERT_TRUE(mpeg.Valid());
    // The bare 100-byte file reads successfully but holds nothing. The tags and validity from the
    // tagged file must be cleared, and FileSize must be replaced.
    ASSERT_TRUE(mpeg.ReadFromFile(bare));
    EXPECT_FALSE(mpeg.Valid());
    EXPECT_FALSE(mpeg.ID3v1.Exists);
    EXPECT_TRUE(mpeg.ID3v2.Title.isEmpty());
    EXPECT_EQ(mpeg.FileSize, 100);
}
