// Run by the configure step before libbass may link FFmpeg's static archives: prints every
// difference between our replacements and FFmpeg's own code and exits 1, or exits 0.
#include <cstdio>

#include "tffmpegcheck.h"

int main() {
    const basscore::ffmpegcheck::TReport report = basscore::ffmpegcheck::CheckAll();
    for (const std::string& line : report) std::printf("%s\n", line.c_str());
    return report.empty() ? 0 : 1;
}
