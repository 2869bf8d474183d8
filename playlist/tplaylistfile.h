#pragma once
// The saved playlist file: an XML document with the saved groups (every group but the temporary
// list) and every field of their records.
//
//   <?xml version="1.0"?>
//   <playlist count="1">
//   	<group1 caption="Rock" count="1">
//   		<item0 filename="/music/a.mp3" filesize="..." ... genreid="17" />
//   	</group1>
//   </playlist>
//
// Reading and writing stream through the file instead of building a document in memory: a
// playlist of 100 000 tracks then loads in about the memory its records need, and the output is
// byte for byte what a DOM writer with tab indentation produces (the tests compare it with
// pugixml's). Elements are looked up by name as a DOM reader would: groups and items may come
// in any order, the first element of a name wins, unknown elements and anything beyond the
// counts are ignored.
#include "tmediainf.h"

#include <QIODevice>
#include <QString>
#include <cstddef>
#include <memory>
#include <span>
#include <string>
#include <vector>

// What a read produced. When Error is set, Groups holds the groups read completely before the
// fault (a half-read group is dropped together with its name); Names stays parallel to Groups.
struct TPlaylistData {
    std::vector<std::unique_ptr<TMediaGroup>> Groups;
    std::vector<QString> Names;
    QString Error;  // empty when the whole file was read
    // The reader skipped content that writing these groups back would lose: elements past the
    // counts or unknown, counts that are not numbers, attributes it does not read, text,
    // comments, CDATA, processing instructions or a DOCTYPE.
    bool Ignored = false;
};

class TPlaylistFile {
public:
    // Reads the file at path. A missing file is an error here; the model checks for it first.
    static TPlaylistData ReadFile(const QString& path);
    // Reads a document held in memory (the fuzz target and tests use it).
    static TPlaylistData ReadBytes(const char* data, size_t size);
    // Reads from an open, seekable device through a window of `window` bytes that grows when
    // one element does not fit (files use 1 MiB; tests use tiny windows to cut every token).
    static TPlaylistData ReadDevice(QIODevice& device, size_t window);

    // The document for the given groups and names (equal lengths; the temporary list is not
    // among them).
    static std::string WriteBytes(std::span<const std::unique_ptr<TMediaGroup>> groups, std::span<const QString> names);
    // Replaces the file at path atomically: the document goes to a temporary file in the same
    // folder, which is flushed to disk and renamed over the old one only when every byte was
    // written. On failure the old file is untouched and error holds the reason.
    static bool WriteFile(const QString& path, std::span<const std::unique_ptr<TMediaGroup>> groups,
                          std::span<const QString> names, QString* error);
};
