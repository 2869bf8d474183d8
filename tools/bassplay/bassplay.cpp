// bassplay [--device N] [--decode] FILE
// Plays FILE through our audio library to its end (device 1 = the sound server's default output,
// 0 = no sound), or with --decode reads it as a decoding channel as fast as possible.
#include "bass.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

int main(int argc, char** argv) {
    int device = 1;
    bool decode = false;
    const char* file = nullptr;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--device") == 0 && i + 1 < argc)
            device = std::atoi(argv[++i]);
        else if (std::strcmp(argv[i], "--decode") == 0)
            decode = true;
        else
            file = argv[i];
    }
    if (!file) {
        std::fprintf(stderr, "usage: bassplay [--device N] [--decode] FILE\n");
        return 2;
    }
    if (!BASS_Init(decode ? 0 : device, 44100, 0, nullptr, nullptr)) {
        std::fprintf(stderr, "bassplay: cannot open the output device (error %d)\n", BASS_ErrorGetCode());
        return 1;
    }
    uint32_t ch = BASS_StreamCreateFile(0, file, 0, 0, decode ? BASS_STREAM_DECODE : 0);
    if (!ch) ch = BASS_MusicLoad(0, file, 0, 0, (decode ? BASS_MUSIC_DECODE : 0) | BASS_MUSIC_PRESCAN, 0);
    if (!ch) {
        std::fprintf(stderr, "bassplay: cannot open %s (error %d)\n", file, BASS_ErrorGetCode());
        BASS_Free();
        return 1;
    }
    if (decode) {
        std::vector<uint8_t> buf(65536);
        uint64_t total = 0;
        uint32_t n;
        while ((n = BASS_ChannelGetData(ch, buf.data(), uint32_t(buf.size()))) != 0xFFFFFFFFu && n != 0) total += n;
        std::printf("%.3f s decoded\n", BASS_ChannelBytes2Seconds(ch, total));
    } else {
        BASS_ChannelPlay(ch, 1);
        while (BASS_ChannelIsActive(ch) != BASS_ACTIVE_STOPPED)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    BASS_Free();
    return 0;
}
