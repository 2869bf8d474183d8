#pragma once
// The skin package: where packages live, the built-in package, opening one, reading members,
// and the two sections of skin.xml and playlist.xml read into plain structs that the windows
// apply. A section read stops at its first failure; what was read before it is kept in the
// struct (the optional fields and flags say how far the read got), so a window can apply
// exactly the part that loaded.
#include "bmpdecode.h"
#include "skinhelpers.h"
#include "tzipreader.h"

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>
#include <array>
#include <optional>
#include <vector>

// The file name of the package in use; every start begins with the built-in one.
extern QString CurrentSkinName;

inline constexpr char kDefaultSkinName[] = "default.skn";

// programFolder (with a trailing "/") + "OrvelloSkins/", created when missing.
QString SkinFolder(const QString& programFolder);

// The bytes of the package built into the program (empty when the build embedded none).
QByteArray BuiltInPackage();
// Replaces the embedded package for the rest of the process (tests, tools).
void SetBuiltInPackage(const QByteArray& bytes);
// Writes the built-in package byte for byte to skinFolder + "default.skn", replacing any file of
// that name atomically, and answers its path. Throws ESkinError when it cannot be written.
QString WriteBuiltInPackage(const QString& skinFolder);

// Steps of every bar load: when no file exists at `path`, tells the user (caption
// "Orvello information"), writes the built-in package and uses it, setting CurrentSkinName;
// then opens the archive and reads its directory (throws ESkinError when that fails).
void OpenSkinPackage(TZipReader& archive, QString path, const QString& skinFolder);

// A member by name (any letter case); a missing member throws ESkinError.
QByteArray ReadMember(const TZipReader& archive, const QString& name);
TBitmap ReadBitmap(const TZipReader& archive, const QString& name);

// skin.xml as the bar reads it (bare attribute values quoted, declaration added when it names
// no encoding) and as the
// playlist window reads it (blanks before quotes removed and bare numbers quoted first).
QByteArray PrepareBarSkinXml(const QByteArray& text);
QByteArray PreparePlaylistSkinXml(const QByteArray& text);

// ---- mini_window: the player bar -------------------------------------------------------------

struct TSkinButton {
    QString Element;  // "pause", "play", ...
    bool Visible = true;
    TBitmap Strip;          // frame strip of 4 frames; null when the read stopped before it
    TRect Rect;             // the skin rectangle (position)
    int Left = 0, Top = 0;  // place on the bar before the layout runs
    bool Complete = false;
};

struct TSkinSlider {  // progress or volume
    bool Reached = false;
    bool Hide = false;  // "false" in visible: the skin hides it (it never shows it)
    std::optional<TRect> Rect;
    std::optional<QImage> Bar;  // present when bar_image names a member
    bool BarEmpty = false;      // bar_image is empty: the track shows the bar background
    std::optional<TBitmap> Thumb;
    bool ThumbEmpty = false;  // thumb_image is empty: no thumb (tag 0)
    std::optional<QImage> Fill;
    bool Complete = false;
};

struct TBarSkin {
    QString Error;  // why the read stopped; empty when it read everything
    std::optional<bool> FixedLayout;
    std::optional<int> BarEdge;
    std::optional<TBitmap> Background;  // 24 or 32 bits per pixel; ShapeRegion cuts it
    std::optional<QString> ButtonOrder, ButtonCheck;
    std::vector<TSkinButton> Buttons;  // in the order pause, play, prev, next, stop, mute, open, list

    bool VisualReached = false;
    bool VisualHide = false;
    std::optional<TRect> VisualRect;
    int VisualLeft = 0;
    std::optional<int> SpectrumHeight;  // set when the display area is shown
    std::optional<int> BarWidth;
    std::optional<QImage> Digits;  // the twelve-glyph time strip
    // In the order they are read: top, bottom, middle, peak.
    std::optional<TColor> SpectrumTopColor, SpectrumBtmColor, SpectrumMidColor, SpectrumPeakColor;

    TSkinSlider Progress, Volume;
    bool Complete = false;
};

// Reads the mini_window section of the open package. `visualShown` tells whether the display
// area is visible before this skin (the skin can hide it, never show it). Never throws: a
// failure stops the read and is described in Error, without a message to the user.
TBarSkin ReadBarSkin(const TZipReader& archive, bool visualShown = true);

// ---- playlist_window and playlist.xml: the playlist window -----------------------------------

struct TListColors {
    TColor Text = 0, Hilight = 0, Bkgnd = 0, Number = 0, Duration = 0, Bkgnd2 = 0;
    TColor SelectionColor = 0;  // per channel the mean of Text and Bkgnd, rounded down
};

struct TPlaylistSkin {
    // Window attributes.
    std::optional<TRect> ResizeRect;
    std::optional<QSize> WindowSize;
    std::optional<TBitmap> Background;
    bool WindowOk = false;

    // close
    std::optional<TBitmap> CloseStrip;  // 4 frames
    int CloseLeft = 0, CloseTop = 0;
    std::optional<TAnchors> CloseAnchors;
    // toolbar
    std::optional<TRect> ToolbarRect;  // moved by the anchors to the window's size
    TAnchors ToolbarAnchors = akLeft | akTop;
    std::optional<QImage> ToolbarImage;  // 7 icons: Add, Delete, List, Sort, Find, Edit, Mode
    std::optional<QImage> ToolbarHotImage;
    int IconWidth = 0, IconHeight = 0, ToolbarTop = 0;
    std::array<int, 7> ToolbarLefts{};  // by tag; Find (4) and Edit (5) are not placed: -1
    // scrollbar
    std::optional<QImage> ScrollButtons;  // two rows (up, down) of 3 frames
    std::optional<QImage> ScrollThumb;    // 3 frames
    std::optional<QImage> ScrollBar;
    // playlist
    std::optional<TRect> ListRect, ListsRect, ListMargins;
    std::optional<TColor> ListBackground;
    bool ChildrenOk = false;

    std::optional<TListColors> Colors;

    QStringList Errors;  // one per failed part (window, children, colours)
};

inline constexpr char kPlaylistSkinError[] = "this file doesn't exist or not correct skin file!";

// Reads playlist_window and playlist.xml from the open package. Each of its three parts (window
// attributes, children, colours) that fails shows the message above with a carriage return and
// the package path (caption "error"); a failure of the window attributes ends the read.
TPlaylistSkin ReadPlaylistSkin(const TZipReader& archive);

// One step of the group list's width: l + (r - l) * 0.4 rounded to the nearest integer.
int GroupListRight(int left, int right);
