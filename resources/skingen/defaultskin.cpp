#include "defaultskin.h"

#include <algorithm>
#include <vector>

// The look: a dark slate body with one light source at the top left (a one-pixel highlight on
// the top and left edges, a one-pixel shade on the bottom and right edges), light grey icons
// with a dark drop shadow, a raised plate under the pointer and a sunken plate with a blue icon
// when pressed. Sizes are fixed by the layout code that reads skin.xml: bar buttons are 19 x 18
// frames, the bar is 30 pixels high to fill the taskbar strip.
namespace {

// Palette.
constexpr uint32_t kOutline = 0x0D0F12;
constexpr uint32_t kBodyTop = 0x383E4A;
constexpr uint32_t kBodyBottom = 0x262A32;
constexpr uint32_t kBodyLight = 0x4E5768;
constexpr uint32_t kBodyShade = 0x1A1D23;
constexpr uint32_t kPanel = 0x2A2F38;  // flat body of the playlist window
constexpr uint32_t kGrooveShade = 0x111318;
constexpr uint32_t kGroove = 0x1A1D23;
constexpr uint32_t kGrooveLight = 0x444C5B;
constexpr uint32_t kIcon = 0xC5CCD6;
constexpr uint32_t kIconDim = 0x6A7280;
constexpr uint32_t kIconShadow = 0x14171C;
constexpr uint32_t kWhite = 0xFFFFFF;
constexpr uint32_t kAccent = 0x4CC2FF;
constexpr uint32_t kAccentDark = 0x1F86C4;
constexpr uint32_t kRaisedTop = 0x4D5669;
constexpr uint32_t kRaisedBottom = 0x3A4150;
constexpr uint32_t kRaisedLight = 0x6B778E;
constexpr uint32_t kRaisedShade = 0x1E2229;
constexpr uint32_t kSunkenTop = 0x181B21;
constexpr uint32_t kSunkenBottom = 0x20242B;
constexpr uint32_t kSunkenShade = 0x0F1114;
constexpr uint32_t kSunkenLight = 0x3E4553;
constexpr uint32_t kListBack = 0x141A22;  // Color_Bkgnd of playlist.xml
constexpr uint32_t kLabel = 0x9AA4B4;

using TMask = std::vector<std::string>;

// A shape is a set of pixels; the bevel helpers paint its edges.
struct TShape {
    int W = 0, H = 0;
    std::vector<char> In;
    bool at(int x, int y) const { return x >= 0 && y >= 0 && x < W && y < H && In[size_t(y * W + x)]; }
};

// A rectangle with its corners cut by `profile` (pixels left out on row 0, 1, ... of each corner).
TShape RoundRect(int w, int h, const std::vector<int>& profile) {
    TShape s{w, h, std::vector<char>(size_t(w * h), 0)};
    for (int y = 0; y < h; ++y) {
        int inset = 0;
        if (y < int(profile.size())) inset = profile[size_t(y)];
        if (h - 1 - y < int(profile.size())) inset = std::max(inset, profile[size_t(h - 1 - y)]);
        for (int x = inset; x < w - inset; ++x) s.In[size_t(y * w + x)] = 1;
    }
    return s;
}

TShape Erode(const TShape& s) {
    TShape e{s.W, s.H, std::vector<char>(s.In.size(), 0)};
    for (int y = 0; y < s.H; ++y)
        for (int x = 0; x < s.W; ++x)
            e.In[size_t(y * s.W + x)] =
                s.at(x, y) && s.at(x - 1, y) && s.at(x + 1, y) && s.at(x, y - 1) && s.at(x, y + 1);
    return e;
}

struct TBevel {
    uint32_t Top, Bottom, Light, Shade;
};

// Fills the shape with a vertical gradient, lights its top and left edge and shades its bottom
// and right edge. A sunken bevel passes the shade as Light and the light as Shade.
void PaintBevel(TCanvas& c, int ox, int oy, const TShape& s, const TBevel& b) {
    for (int y = 0; y < s.H; ++y) {
        const uint32_t fill = Mix(b.Top, b.Bottom, s.H > 1 ? y * 100 / (s.H - 1) : 0);
        for (int x = 0; x < s.W; ++x) {
            if (!s.at(x, y)) continue;
            const bool top = !s.at(x, y - 1), left = !s.at(x - 1, y);
            const bool bottom = !s.at(x, y + 1), right = !s.at(x + 1, y);
            uint32_t p = fill;
            if (top || left) p = b.Light;
            if (bottom || right) p = (top || left) ? Mix(b.Light, b.Shade, 50) : b.Shade;
            c.set(ox + x, oy + y, p);
        }
    }
}

// An outlined body: the outline colour on the shape's rim, the bevel inside it.
void PaintOutlined(TCanvas& c, int ox, int oy, const TShape& s, uint32_t outline, const TBevel& b) {
    for (int y = 0; y < s.H; ++y)
        for (int x = 0; x < s.W; ++x)
            if (s.at(x, y)) c.set(ox + x, oy + y, outline);
    const TShape inner = Erode(s);
    PaintBevel(c, ox, oy, inner, b);
}

// An icon drawn with its drop shadow one pixel below and to the right.
void IconWithShadow(TCanvas& c, int x, int y, const TMask& m, uint32_t colour, uint32_t shadow) {
    c.mask(x + 1, y + 1, m, shadow);
    c.mask(x, y, m, colour);
}

int MaskWidth(const TMask& m) { return m.empty() ? 0 : int(m[0].size()); }
int MaskHeight(const TMask& m) { return int(m.size()); }

// A triangle pointing right, `h` rows high; its width grows by one and a half pixels a row.
TMask TriangleRight(int h) {
    std::vector<int> widths;
    int maxWidth = 0;
    for (int y = 0; y < h; ++y) {
        const int d = std::min(y, h - 1 - y);
        widths.push_back(1 + d * 3 / 2);
        maxWidth = std::max(maxWidth, widths.back());
    }
    TMask m;
    for (int w : widths) m.push_back(std::string(size_t(w), '#') + std::string(size_t(maxWidth - w), '.'));
    return m;
}

TMask MirrorX(const TMask& m) {
    TMask r;
    for (const std::string& row : m) r.emplace_back(row.rbegin(), row.rend());
    return r;
}

// Places `b` to the right of `a` with `gap` empty columns; both top-aligned on equal heights.
TMask Beside(const TMask& a, const TMask& b, int gap) {
    TMask r;
    for (size_t y = 0; y < std::max(a.size(), b.size()); ++y) {
        std::string left = y < a.size() ? a[y] : std::string(size_t(MaskWidth(a)), '.');
        std::string right = y < b.size() ? b[y] : std::string(size_t(MaskWidth(b)), '.');
        r.push_back(left + std::string(size_t(gap), '.') + right);
    }
    return r;
}

TMask Block(int w, int h) { return TMask(size_t(h), std::string(size_t(w), '#')); }

// ---- Bar button icons (about 9 x 9) ----
TMask IconPlay() { return TriangleRight(9); }
TMask IconPause() { return Beside(Block(3, 9), Block(3, 9), 2); }
TMask IconStop() {
    TMask m = Block(8, 8);
    return m;
}
TMask IconNext() { return Beside(TriangleRight(9), Block(2, 9), 0); }
TMask IconPrev() { return MirrorX(IconNext()); }
TMask IconOpen() {
    return {"....#....", "...###...", "..#####..", ".#######.", "#########", ".........", "#########", "#########"};
}
TMask IconList() {
    return {"##.######", "##.######", ".........", "##.######", "##.######", ".........", "##.######", "##.######"};
}
TMask IconSpeaker() {
    return {"....#.....#", "...##..#..#", "####.#..#.#", "####..#.#.#", "####..#.#.#",
            "####..#.#.#", "####.#..#.#", "...##..#..#", "....#.....#"};
}
TMask IconSpeakerWaves() {
    return {"....#......", "...##....#.", "####...#..#", "####....#.#", "####....#.#",
            "####....#.#", "####...#..#", "...##....#.", "....#......"};
}
TMask IconSpeakerMuted() {
    return {"....#......", "...##......", "####..#...#", "####...#.#.", "####....#..",
            "####...#.#.", "####..#...#", "...##......", "....#......"};
}

// ---- 3 x 5 pixel letters for labels ----
TMask Letter(char ch) {
    switch (ch) {
    case 'A':
        return {".#.", "#.#", "###", "#.#", "#.#"};
    case 'D':
        return {"##.", "#.#", "#.#", "#.#", "##."};
    case 'E':
        return {"###", "#..", "##.", "#..", "###"};
    case 'F':
        return {"###", "#..", "##.", "#..", "#.."};
    case 'I':
        return {"###", ".#.", ".#.", ".#.", "###"};
    case 'L':
        return {"#..", "#..", "#..", "#..", "###"};
    case 'M':
        return {"#...#", "##.##", "#.#.#", "#...#", "#...#"};
    case 'N':
        return {"#..#", "##.#", "#.##", "#..#", "#..#"};
    case 'O':
        return {".#.", "#.#", "#.#", "#.#", ".#."};
    case 'P':
        return {"##.", "#.#", "##.", "#..", "#.."};
    case 'R':
        return {"##.", "#.#", "##.", "#.#", "#.#"};
    case 'S':
        return {".##", "#..", ".#.", "..#", "##."};
    case 'T':
        return {"###", ".#.", ".#.", ".#.", ".#."};
    case 'V':
        return {"#.#", "#.#", "#.#", "#.#", ".#."};
    case 'Y':
        return {"#.#", "#.#", ".#.", ".#.", ".#."};
    default:
        return {"...", "...", "...", "...", "..."};
    }
}

TMask Text(const std::string& s) {
    TMask m;
    for (char ch : s) m = m.empty() ? Letter(ch) : Beside(m, Letter(ch), 1);
    return m;
}

// ---- Bar ----
constexpr int kBarWidth = 212;  // the default layout: edge 2 + spectrum 77 + 7 buttons of 19
constexpr int kBarHeight = 30;
constexpr int kButtonW = 19;
constexpr int kButtonH = 18;
constexpr int kVolumeTop = 2, kVolumeBottom = 5;        // rows 2..4
constexpr int kProgressTop = 24, kProgressBottom = 28;  // rows 24..27
constexpr int kBarEdge = 2;

void PaintGroove(TCanvas& c, int left, int top, int right, int bottom) {
    c.fill(left, top, right, bottom, kGroove);
    c.hline(left, right - 1, top, kGrooveShade);
    c.vline(left, top, bottom - 1, kGrooveShade);
    c.hline(left + 1, right - 1, bottom - 1, kGrooveLight);
    c.vline(right - 1, top + 1, bottom - 1, kGrooveLight);
}

// `width` is the bar's width in the default layout; `corner` cuts its corners (RoundRect).
TCanvas DrawBar(int width = kBarWidth, const std::vector<int>& corner = {2, 1}) {
    TCanvas c(width, kBarHeight);
    PaintOutlined(c, 0, 0, RoundRect(width, kBarHeight, corner), kOutline,
                  {kBodyTop, kBodyBottom, kBodyLight, kBodyShade});
    PaintGroove(c, kBarEdge, kVolumeTop, width - kBarEdge, kVolumeBottom);
    PaintGroove(c, kBarEdge, kProgressTop, width - kBarEdge, kProgressBottom);
    return c;
}

// A frame strip of four 19 x 18 frames: normal, under the pointer, pressed, disabled.
TCanvas DrawButton(const TMask& icon, const TMask& pressedIcon) {
    TCanvas c(kButtonW * 4, kButtonH);
    const TShape plate = RoundRect(kButtonW - 2, kButtonH - 2, {1});
    auto iconAt = [&](int frame, const TMask& m, int shift, uint32_t colour, uint32_t shadow) {
        const int x = frame * kButtonW + (kButtonW - MaskWidth(m)) / 2 + shift;
        const int y = (kButtonH - MaskHeight(m)) / 2 + shift;
        IconWithShadow(c, x, y, m, colour, shadow);
    };
    iconAt(0, icon, 0, kIcon, kIconShadow);
    PaintBevel(c, kButtonW + 1, 1, plate, {kRaisedTop, kRaisedBottom, kRaisedLight, kRaisedShade});
    iconAt(1, icon, 0, kWhite, kRaisedShade);
    PaintBevel(c, 2 * kButtonW + 1, 1, plate, {kSunkenTop, kSunkenBottom, kSunkenShade, kSunkenLight});
    iconAt(2, pressedIcon, 1, kAccent, kSunkenShade);
    iconAt(3, icon, 0, kIconDim, kIconShadow);
    return c;
}

// Progress thumb: four 5 x 5 frames of a small round knob.
TCanvas DrawThumb() {
    TCanvas c(20, 5);
    const TShape knob = RoundRect(5, 5, {1});
    PaintBevel(c, 0, 0, knob, {0xE6ECF3, 0xC9D2DE, kWhite, 0x7E8A9C});
    PaintBevel(c, 5, 0, knob, {0xBDEBFF, 0x8FDCFF, kWhite, 0x3A8EC0});
    PaintBevel(c, 10, 0, knob, {kAccent, kAccentDark, 0x9FE0FF, 0x155E8C});
    PaintBevel(c, 15, 0, knob, {0x9AA4B4, 0x7E8A9C, 0xB8C0CC, 0x4E5768});
    return c;
}

TCanvas DrawFill(int height, const std::vector<uint32_t>& rows) {
    TCanvas c(4, height);
    for (int y = 0; y < height; ++y) c.hline(0, 3, y, rows[size_t(y)]);
    return c;
}

TCanvas DrawGrooveImage(int height) {
    TCanvas c(4, height);
    c.fill(0, 0, 4, height, kGroove);
    c.hline(0, 3, 0, kGrooveShade);
    c.hline(0, 3, height - 1, kGrooveLight);
    return c;
}

// The digit strip of the time display: "0".."9", ":", "-", each glyph 9 x 16, the digit body
// 7 x 11 with a drop shadow, vertically centred in the 17-pixel display.
TCanvas DrawDigits() {
    static const TMask kGlyphs[12] = {
        {".#####.", "##...##", "##...##", "##..###", "##.#.##", "##.#.##", "###..##", "##...##", "##...##", "##...##",
         ".#####."},
        {"...##..", "..###..", ".####..", "...##..", "...##..", "...##..", "...##..", "...##..", "...##..", "...##..",
         ".######"},
        {".#####.", "##...##", ".....##", ".....##", "....##.", "...##..", "..##...", ".##....", "##.....", "##.....",
         "#######"},
        {".#####.", "##...##", ".....##", ".....##", "..####.", ".....##", ".....##", ".....##", ".....##", "##...##",
         ".#####."},
        {"....##.", "...###.", "..####.", ".##.##.", "##..##.", "##..##.", "#######", "....##.", "....##.", "....##.",
         "....##."},
        {"#######", "##.....", "##.....", "######.", ".....##", ".....##", ".....##", ".....##", ".....##", "##...##",
         ".#####."},
        {"..####.", ".##....", "##.....", "##.....", "######.", "##...##", "##...##", "##...##", "##...##", "##...##",
         ".#####."},
        {"#######", ".....##", ".....##", "....##.", "....##.", "...##..", "...##..", "..##...", "..##...", "..##...",
         "..##..."},
        {".#####.", "##...##", "##...##", "##...##", ".#####.", "##...##", "##...##", "##...##", "##...##", "##...##",
         ".#####."},
        {".#####.", "##...##", "##...##", "##...##", "##...##", ".######", ".....##", ".....##", ".....##", "....##.",
         ".####.."},
        {".......", ".......", ".......", "..##...", "..##...", ".......", ".......", "..##...", "..##...", ".......",
         "......."},
        {".......", ".......", ".......", ".......", ".......", ".#####.", ".#####.", ".......", ".......", ".......",
         "......."},
    };
    constexpr int kGlyphW = 9, kGlyphH = 16;
    TCanvas c(kGlyphW * 12, kGlyphH);
    for (int i = 0; i < 12; ++i) IconWithShadow(c, i * kGlyphW + 1, 3, kGlyphs[i], 0xE2F4FF, 0x0C0E12);
    return c;
}

// ---- Playlist window ----
constexpr int kListW = 272, kListH = 74;
constexpr int kPanelLeft = 3, kPanelTop = 18, kPanelRight = 269, kPanelBottom = 44;  // interior

TCanvas DrawPlaylistBackground() {
    TCanvas c(kListW, kListH);
    const TShape body = RoundRect(kListW, kListH, {2, 1});
    // Flat panel colour everywhere the window is stretched; a lighter title band above.
    PaintOutlined(c, 0, 0, body, kOutline, {kPanel, kPanel, kBodyLight, kBodyShade});
    const TShape inner = Erode(body);
    for (int y = 2; y < 16; ++y)
        for (int x = 2; x < kListW - 2; ++x)
            if (inner.at(x, y)) c.set(x, y, Mix(kBodyTop, kPanel, (y - 2) * 100 / 13));
    // Title: an accent mark and the word PLAYLIST.
    c.fill(7, 6, 9, 11, kAccent);
    IconWithShadow(c, 12, 6, Text("PLAYLIST"), kLabel, kBodyShade);
    // The list area, sunk into the body.
    c.fill(kPanelLeft, kPanelTop, kPanelRight, kPanelBottom, kListBack);
    c.hline(kPanelLeft - 1, kPanelRight, kPanelTop - 1, kSunkenShade);
    c.vline(kPanelLeft - 1, kPanelTop - 1, kPanelBottom, kSunkenShade);
    c.hline(kPanelLeft, kPanelRight, kPanelBottom, kSunkenLight);
    c.vline(kPanelRight, kPanelTop, kPanelBottom, kSunkenLight);
    // Name plate at the left of the toolbar row.
    IconWithShadow(c, 10, 56, Text("ORVELLO"), 0x5F6A7C, kBodyShade);
    // Resize grip in the bottom-right corner.
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            if (x + y >= 7 && (x + y) % 3 == 1 && x % 1 == 0) {
                c.set(kListW - 12 + x, kListH - 12 + y, kBodyLight);
                c.set(kListW - 11 + x, kListH - 11 + y, kBodyShade);
            }
    return c;
}

// Close button: four 11 x 11 frames.
TCanvas DrawClose() {
    constexpr int kW = 11;
    TCanvas c(kW * 4, kW);
    const TMask cross = {"##...##", "###.###", ".#####.", "..###..", ".#####.", "###.###", "##...##"};
    const TShape plate = RoundRect(kW, kW, {2, 1});
    IconWithShadow(c, 2, 2, cross, kLabel, kIconShadow);
    PaintBevel(c, kW, 0, plate, {0xE8605A, 0xC6403A, 0xF59A94, 0x7E211D});
    IconWithShadow(c, kW + 2, 2, cross, kWhite, 0x8E2A25);
    PaintBevel(c, 2 * kW, 0, plate, {0x8E2A25, 0xA8332E, 0x5A1512, 0xD0524C});
    IconWithShadow(c, 2 * kW + 3, 3, cross, kWhite, 0x5A1512);
    IconWithShadow(c, 3 * kW + 2, 2, cross, kIconDim, kIconShadow);
    return c;
}

// Scroll buttons: two rows (up, down) of three 9 x 9 frames.
TCanvas DrawScrollButtons() {
    constexpr int kS = 9;
    TCanvas c(kS * 3, kS * 2);
    const TShape plate = RoundRect(kS, kS, {1});
    const TMask up = {"..#..", ".###.", "#####"};
    const TMask down = {"#####", ".###.", "..#.."};
    for (int row = 0; row < 2; ++row) {
        const TMask& arrow = row == 0 ? up : down;
        const int y = row * kS;
        PaintBevel(c, 0, y, plate, {0x343A46, 0x2C313B, 0x4A5364, kBodyShade});
        c.mask(2, y + 3, arrow, kLabel);
        PaintBevel(c, kS, y, plate, {kRaisedTop, kRaisedBottom, kRaisedLight, kRaisedShade});
        c.mask(kS + 2, y + 3, arrow, kWhite);
        PaintBevel(c, 2 * kS, y, plate, {kSunkenTop, kSunkenBottom, kSunkenShade, kSunkenLight});
        c.mask(2 * kS + 2, y + 4, arrow, kAccent);
    }
    return c;
}

// Scroll thumb: three 9 x 14 frames of a pill with grip lines.
TCanvas DrawScrollThumb() {
    constexpr int kW = 9, kH = 14;
    TCanvas c(kW * 3, kH);
    const TShape pill = RoundRect(kW, kH, {2, 1});
    const TBevel looks[3] = {{0x525C70, 0x444D5E, 0x6E7A92, 0x22262E},
                             {0x66728A, 0x56617A, 0x8793AA, 0x2A2F38},
                             {kAccent, kAccentDark, 0x9FE0FF, 0x155E8C}};
    for (int f = 0; f < 3; ++f) {
        PaintBevel(c, f * kW, 0, pill, looks[f]);
        for (int g = 0; g < 3; ++g) {
            c.hline(f * kW + 2, f * kW + 6, 4 + 2 * g, looks[f].Shade);
            c.hline(f * kW + 2, f * kW + 6, 5 + 2 * g, looks[f].Light);
        }
    }
    return c;
}

TCanvas DrawScrollTrack() {
    TCanvas c(9, 8);
    c.fill(0, 0, 9, 8, 0x181C23);
    c.vline(0, 0, 7, kSunkenShade);
    c.vline(8, 0, 7, 0x2E343F);
    c.vline(4, 0, 7, 0x10131A);
    return c;
}

// Toolbar: seven 32 x 14 icons (Add, Delete, List, Sort, Find, Edit, Mode), a glyph and a label.
constexpr int kToolW = 32, kToolH = 14;

TMask ToolGlyph(int index) {
    switch (index) {
    case 0:
        return {".......", "...#...", "...#...", ".#####.", "...#...", "...#...", "......."};
    case 1:
        return {".......", ".......", ".......", ".#####.", ".......", ".......", "......."};
    case 2:
        return {".......", "##.####", ".......", "##.####", ".......", "##.####", "......."};
    case 3:
        return {"...#...", "..###..", ".#.#.#.", "...#...", ".#.#.#.", "..###..", "...#..."};
    case 4:
        return {".###...", "#...#..", "#...#..", "#...#..", ".###...", "....##.", ".....##"};
    case 5:
        return {".....##", "....###", "...###.", "..###..", ".###...", "##.....", "#......"};
    default:
        return {".....#..", ".######.", "#....#..", "#.......", ".......#", "..#....#", ".######.", "..#....."};
    }
}

const char* ToolLabel(int index) {
    static const char* kLabels[7] = {"ADD", "DEL", "LIST", "SORT", "FIND", "EDIT", "MODE"};
    return kLabels[index];
}

TCanvas DrawToolbar(bool hot) {
    TCanvas c(kToolW * 7, kToolH);
    const TShape plate = RoundRect(kToolW - 2, kToolH, {2, 1});
    for (int i = 0; i < 7; ++i) {
        const TMask glyph = ToolGlyph(i);
        const TMask label = Text(ToolLabel(i));
        const int total = MaskWidth(glyph) + 3 + MaskWidth(label);
        const int x = i * kToolW + (kToolW - total) / 2;
        if (hot) {
            PaintBevel(c, i * kToolW + 1, 0, plate, {kRaisedTop, kRaisedBottom, kRaisedLight, kRaisedShade});
            IconWithShadow(c, x, 3, glyph, kAccent, kRaisedShade);
            IconWithShadow(c, x + MaskWidth(glyph) + 3, 4, label, kWhite, kRaisedShade);
        } else {
            IconWithShadow(c, x, 3, glyph, kAccent, kIconShadow);
            IconWithShadow(c, x + MaskWidth(glyph) + 3, 4, label, kLabel, kIconShadow);
        }
    }
    return c;
}

}  // namespace

std::map<std::string, TCanvas> DrawDefaultSkin() {
    std::map<std::string, TCanvas> skin;
    skin["bar.bmp"] = DrawBar();
    skin["play.bmp"] = DrawButton(IconPlay(), IconPlay());
    skin["pause.bmp"] = DrawButton(IconPause(), IconPause());
    skin["prev.bmp"] = DrawButton(IconPrev(), IconPrev());
    skin["next.bmp"] = DrawButton(IconNext(), IconNext());
    skin["stop.bmp"] = DrawButton(IconStop(), IconStop());
    skin["mute.bmp"] = DrawButton(IconSpeakerWaves(), IconSpeakerMuted());
    skin["open.bmp"] = DrawButton(IconOpen(), IconOpen());
    skin["list.bmp"] = DrawButton(IconList(), IconList());
    skin["digits.bmp"] = DrawDigits();
    skin["thumb.bmp"] = DrawThumb();
    skin["progress.bmp"] = DrawGrooveImage(kProgressBottom - kProgressTop);
    skin["progfill.bmp"] = DrawFill(4, {0x9FE0FF, 0x4CC2FF, 0x2AA6E8, 0x1B7FB8});
    skin["volume.bmp"] = DrawGrooveImage(kVolumeBottom - kVolumeTop);
    skin["volfill.bmp"] = DrawFill(3, {0xE8EDF3, 0xB7C0CD, 0x8690A0});
    skin["playlist.bmp"] = DrawPlaylistBackground();
    skin["close.bmp"] = DrawClose();
    skin["toolbar.bmp"] = DrawToolbar(false);
    skin["toolbar_hot.bmp"] = DrawToolbar(true);
    skin["scrollbtn.bmp"] = DrawScrollButtons();
    skin["scrollthumb.bmp"] = DrawScrollThumb();
    skin["scrollbar.bmp"] = DrawScrollTrack();
    (void)IconSpeaker;
    return skin;
}

namespace {

// The colour with its lightness mirrored (HSL): light becomes dark and dark light, while hue and
// chroma stay. All three channels move by the same amount, so magenta (whose lightness is one
// half) stays magenta and no other colour can become it.
uint32_t MirrorLightness(uint32_t colour) {
    const int r = int((colour >> 16) & 0xFF), g = int((colour >> 8) & 0xFF), b = int(colour & 0xFF);
    const int shift = 255 - std::max({r, g, b}) - std::min({r, g, b});
    auto channel = [&](int v) { return uint32_t(std::clamp(v + shift, 0, 255)); };
    return (channel(r) << 16) | (channel(g) << 8) | channel(b);
}

TCanvas Mirrored(const TCanvas& source) {
    TCanvas out(source.width(), source.height());
    for (int y = 0; y < source.height(); ++y)
        for (int x = 0; x < source.width(); ++x) out.set(x, y, MirrorLightness(source.pixel(x, y)));
    return out;
}

}  // namespace

std::map<std::string, TCanvas> DrawLightSkin() {
    // The built-in drawing with every lightness mirrored: a pale body with dark icons and a deep
    // blue accent. The bar is narrower (a 60-pixel display area) with rounder corners.
    std::map<std::string, TCanvas> skin = DrawDefaultSkin();
    skin["bar.bmp"] = DrawBar(kBarEdge + 60 + 7 * kButtonW, {4, 2, 1, 1});
    for (auto& [name, bitmap] : skin) bitmap = Mirrored(bitmap);
    return skin;
}

// ---- Previews ----
namespace {

void Frame(TCanvas& dst, int x, int y, const TCanvas& strip, int frames, int index) {
    const int w = strip.width() / frames;
    dst.blitPart(x, y, strip, index * w, 0, w, strip.height());
}

// One bar as the default layout places it, over a strip of taskbar.
void PreviewBar(TCanvas& out, int ox, int oy, const std::map<std::string, TCanvas>& s, int frame, int mode) {
    const TCanvas& bar = s.at("bar.bmp");
    out.blit(ox, oy, bar);
    // The display area takes what the seven buttons leave.
    const int visualWidth = bar.width() - kBarEdge - 7 * kButtonW;
    // Volume at 70 %, progress at 40 % with its thumb.
    const int barsWidth = bar.width() - 2 * kBarEdge;
    out.stretchPart(s.at("volfill.bmp"), 0, 0, 4, 3, ox + kBarEdge, oy + kVolumeTop, barsWidth * 70 / 100, 3);
    const int fill = barsWidth * 40 / 100;
    out.stretchPart(s.at("progfill.bmp"), 0, 0, 4, 4, ox + kBarEdge, oy + kProgressTop, fill, 4);
    Frame(out, ox + kBarEdge + fill - 2, oy + kProgressTop, s.at("thumb.bmp"), 4, frame == 3 ? 0 : frame);
    // Spectrum or time in the visual area (17 high at top 6).
    const int vx = ox + kBarEdge, vy = oy + 6, h = 16;
    if (mode == 0) {
        static const int kBands[25] = {9, 13, 16, 14, 12, 15, 11, 9, 10, 12, 8, 7, 9,
                                       6, 5,  7,  4,  6,  3,  4,  2, 3,  2,  1, 1};
        for (int i = 0; i < 25; ++i) {
            const int v = kBands[i], x = vx + 3 * i + 2;
            if (x + 1 >= vx + visualWidth) break;
            for (int m = h - v; m <= h; ++m) {
                // The same three-colour gradient the bar computes: red, amber, green.
                const uint32_t top = 0xFF0000, mid = 0xFFD23F, btm = 0x40E0A0;
                const uint32_t col =
                    m < h / 2 ? Mix(top, mid, m * 200 / h) : Mix(mid, btm, std::min(100, (m - h / 2) * 200 / h));
                out.set(x, vy + m, col);
                out.set(x + 1, vy + m, col);
            }
            if (i % 3 == 0) out.hline(x, x + 1, vy + h - v - 2, 0xE8EEF6);
        }
    } else {
        const TCanvas& digits = s.at("digits.bmp");
        const char* text = "03:27";
        int x = vx + (visualWidth - 5 * 9) / 2;
        for (int i = 0; i < 5; ++i, x += 9) {
            const int glyph = text[i] == ':' ? 10 : text[i] - '0';
            out.blitPart(x, vy, digits, glyph * 9, 0, 9, 16);
        }
    }
    const char* order[7] = {"play.bmp", "prev.bmp", "next.bmp", "stop.bmp", "mute.bmp", "open.bmp", "list.bmp"};
    for (int i = 0; i < 7; ++i)
        Frame(out, ox + kBarEdge + visualWidth + i * kButtonW, oy + 5, s.at(order[i]), 4, frame);
}

}  // namespace

std::map<std::string, TCanvas> DrawPreviews(const std::map<std::string, TCanvas>& s) {
    std::map<std::string, TCanvas> out;
    // Four rows: normal, hover, pressed (mute shows its muted frame), disabled; over a dark taskbar.
    TCanvas bars(s.at("bar.bmp").width() + 40, 4 * 34 + 4, 0x1C1E23);
    for (int f = 0; f < 4; ++f) PreviewBar(bars, 20, 4 + f * 34, s, f, f % 2);
    out["bar_preview.bmp"] = bars;

    // The playlist window at 420 x 199, nine-sliced as the program does it.
    constexpr int kW = 420, kH = 199;
    const TCanvas& bg = s.at("playlist.bmp");
    TCanvas pl(kW + 16, kH + 16, 0x3A6EA5);
    TCanvas win(kW, kH);
    const int L = 146, T = 20, R = 147, B = 24, SW = bg.width(), SH = bg.height();
    const int dx = kW - SW, dy = kH - SH;
    auto part = [&](int sl, int st, int sr, int sb, int dl, int dt, int dr, int db) {
        win.stretchPart(bg, sl, st, sr - sl, sb - st, dl, dt, dr - dl, db - dt);
    };
    part(0, 0, L, T, 0, 0, L, T);
    part(R, 0, SW, T, R + dx, 0, kW, T);
    part(0, B, L, SH, 0, B + dy, L, kH);
    part(R, B, SW, SH, R + dx, B + dy, kW, kH);
    part(L, 0, R, T, L, 0, R + dx, T);
    part(0, T, L, B, 0, T, L, B + dy);
    part(R, T, SW, B, R + dx, T, kW, B + dy);
    part(L, B, R, SH, L, B + dy, R + dx, kH);
    part(L, T, R, B, L, T, R + dx, B + dy);
    // List rows: even rows Color_Bkgnd2, odd rows Color_Bkgnd, one selected row, fake text.
    const int lt = 18, lb = kH - 30, ll = 3, lr = kW - 3;
    const int split = ll + 106;
    for (int y = lt, row = 0; y < lb; y += 16, ++row) {
        const uint32_t back = row == 2 ? 0x5E6F81 : (row % 2 == 0 ? 0x18202A : kListBack);
        win.fill(ll, y, lr, std::min(y + 16, lb), back);
        const uint32_t ink = row == 2 ? 0xFFE08A : (row == 4 ? 0xFFE08A : 0xA8C4E0);
        if (y + 10 < lb) {
            win.fill(split + 4, y + 6, split + 4 + 60 + 11 * (row % 4), y + 9, ink);
            win.fill(ll + 4, y + 6, ll + 40 + 7 * (row % 3), y + 9, row == 0 ? 0xFFE08A : 0xA8C4E0);
        }
    }
    win.fill(split, lt, split + 1, lb, 0x2A2F38);
    // Scroll bar of the track list at the right of the list area.
    const TCanvas& sb = s.at("scrollbtn.bmp");
    const int sx = lr - 9;
    win.stretchPart(s.at("scrollbar.bmp"), 0, 0, 9, 8, sx, lt + 9, 9, lb - lt - 18);
    win.blitPart(sx, lt, sb, 9, 0, 9, 9);
    win.blitPart(sx, lb - 9, sb, 0, 9, 9, 9);
    win.blitPart(sx, lt + 30, s.at("scrollthumb.bmp"), 0, 0, 9, 14);
    // Close button (anchored right), toolbar (anchored bottom-left), second button hot.
    win.blitPart(257 + dx, 4, s.at("close.bmp"), 0, 0, 11, 11);
    for (int i = 0, slot = 0; i < 7; ++i) {
        if (i == 4 || i == 5) continue;
        const TCanvas& strip = slot == 1 ? s.at("toolbar_hot.bmp") : s.at("toolbar.bmp");
        win.blitPart(57 + slot * kToolW, (49 + 67 - kToolH) / 2 + dy, strip, i * kToolW, 0, kToolW, kToolH);
        ++slot;
    }
    pl.blit(8, 8, win);
    out["playlist_preview.bmp"] = pl;
    return out;
}
