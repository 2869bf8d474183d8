// skingen: draws the built-in skin's bitmaps and packs them with the two XML files into
// default.skn, or the bitmaps of another look with that look's XML files into its package.
//   skingen <folder with skin.xml and playlist.xml> <output.skn> [--look default|light]
//           [--bitmaps DIR] [--preview DIR]
// --bitmaps also writes every bitmap as a BMP file; --preview writes every bitmap and composed
// pictures of the bar and the playlist window as PNG files at 100 % and 400 %. The package's members are "Skin.xml",
// "playlist.xml" and the bitmaps.
#include "defaultskin.h"
#include "tzipwriter.h"

#include <cstdio>
#include <fstream>
#include <iostream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

namespace {

bool readFile(const std::string& path, std::string& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream s;
    s << in.rdbuf();
    out = s.str();
    return true;
}

// Written beside the target and renamed over it, so a failed run never leaves half a file.
bool writeFileAtomic(const std::string& path, const std::string& bytes) {
    const std::string temp = path + ".tmp";
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        if (!out) return false;
        out.write(bytes.data(), std::streamsize(bytes.size()));
        out.flush();
        if (!out) return false;
    }
    return std::rename(temp.c_str(), path.c_str()) == 0;
}

// Every bitmap an XML file names must be one we draw.
bool checkImageNames(const std::string& xml, const std::map<std::string, TCanvas>& skin, std::set<std::string>& used) {
    static const std::regex kImage(
        R"re(\b(image|bar_image|thumb_image|fill_image|hot_image|buttons_image)="([^"]*)")re");
    bool ok = true;
    for (auto it = std::sregex_iterator(xml.begin(), xml.end(), kImage); it != std::sregex_iterator(); ++it) {
        const std::string name = (*it)[2];
        if (name.empty()) continue;
        if (!skin.count(name)) {
            std::cerr << "skingen: skin.xml names \"" << name << "\", which is not drawn\n";
            ok = false;
        }
        used.insert(name);
    }
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::cerr << "usage: skingen <template folder> <output.skn> [--look default|light] [--bitmaps DIR] "
                     "[--preview DIR]\n";
        return 2;
    }
    const std::string sources = argv[1];
    const std::string output = argv[2];
    std::string bitmapDir, previewDir, look = "default";
    for (int i = 3; i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        if (option == "--bitmaps")
            bitmapDir = argv[i + 1];
        else if (option == "--preview")
            previewDir = argv[i + 1];
        else if (option == "--look")
            look = argv[i + 1];
        else {
            std::cerr << "skingen: unknown option " << option << "\n";
            return 2;
        }
    }

    std::string skinXml, playlistXml;
    if (!readFile(sources + "/skin.xml", skinXml) || !readFile(sources + "/playlist.xml", playlistXml)) {
        std::cerr << "skingen: cannot read skin.xml or playlist.xml in " << sources << "\n";
        return 1;
    }
    if (look != "default" && look != "light") {
        std::cerr << "skingen: unknown look " << look << "\n";
        return 2;
    }
    const std::map<std::string, TCanvas> skin = look == "light" ? DrawLightSkin() : DrawDefaultSkin();
    std::set<std::string> used;
    if (!checkImageNames(skinXml, skin, used)) return 1;
    for (const auto& [name, bitmap] : skin)
        if (!used.count(name)) std::cerr << "skingen: warning: " << name << " is drawn but not used\n";

    TZipWriter zip;
    bool ok = zip.add("Skin.xml", skinXml) && zip.add("playlist.xml", playlistXml);
    for (const auto& [name, bitmap] : skin) ok = ok && zip.add(name, bitmap.bmpBytes());
    if (!ok || !writeFileAtomic(output, zip.finish())) {
        std::cerr << "skingen: cannot write " << output << "\n";
        return 1;
    }
    if (!bitmapDir.empty())
        for (const auto& [name, bitmap] : skin)
            if (!writeFileAtomic(bitmapDir + "/" + name, bitmap.bmpBytes())) return 1;
    if (!previewDir.empty()) {
        // Every bitmap and the composed windows as PNG files at 100 % and 400 %.
        std::map<std::string, TCanvas> pictures = skin;
        for (const auto& [name, bitmap] : DrawPreviews(skin)) pictures[name] = bitmap;
        for (const auto& [name, bitmap] : pictures) {
            const std::string stem = previewDir + "/" + name.substr(0, name.rfind('.'));
            if (!writeFileAtomic(stem + ".png", bitmap.pngBytes(1))
                || !writeFileAtomic(stem + "@4x.png", bitmap.pngBytes(4)))
                return 1;
        }
    }
    return 0;
}
