// One libFuzzer target per reader: the input is a whole file, read from memory.
#include "taacfile.h"
#include "tapetag.h"
#include "tbytesource.h"
#include "tid3v1.h"
#include "tid3v2.h"
#include "tmpegaudio.h"
#include "toggvorbis.h"
#include "twavfile.h"
#include "twmafile.h"
#include <cstddef>
#include <cstdint>

namespace {
// Results go into a volatile so the compiler cannot drop the reader calls or the getters as
// unused.
volatile double g_sink;

template <class T>
[[maybe_unused]] void use(const T& value) {
    // Numbers and flags are converted to double. Texts contribute only their length through the
    // overload below.
    g_sink = static_cast<double>(value);
}
[[maybe_unused]] void use(const QString& text) { g_sink = text.size(); }
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Each build defines exactly one FUZZ_ macro, which picks the reader; without one the build
    // stops at the #error.
    TMemorySource source(data, size);
#if defined(FUZZ_MPEG)
    TMPEGaudio r;
    r.ReadFromSource(source);
    use(r.BitRate());
    use(r.Duration());
    use(r.Valid());
    use(r.EncoderID);
    use(r.ChannelMode());
#elif defined(FUZZ_OGG)
    TOggVorbis r;
    r.ReadFromSource(source);
    use(r.BitRate());
    use(r.Duration());
    use(r.Valid());
    use(r.Track());
    use(r.Extras);
#elif defined(FUZZ_AAC)
    TAACfile r;
    r.ReadFromSource(source);
    use(r.Duration());
    use(r.Valid());
    use(r.ChannelName());
#elif defined(FUZZ_WMA)
    TWMAfile r;
    r.ReadFromSource(source);
    use(r.Duration);
    use(r.Valid);
    use(r.Title);
    use(r.Track);
#elif defined(FUZZ_WAV)
    TWAVfile r;
    r.ReadFromSource(source);
    use(r.Duration());
    use(r.Valid);
#elif defined(FUZZ_ID3V1)
    TID3v1 r;
    r.ReadFromSource(source);
    use(r.Genre);
    use(r.Lyrics3Lyrics);
    // The tag readers also parse the same bytes through their memory entry point, on the object
    // already filled from the source.
    r.ReadFromMemory(data, static_cast<int64_t>(size));
#elif defined(FUZZ_ID3V2)
    TID3v2 r;
    r.ReadFromSource(source);
    use(r.Title);
    use(r.Track);
    use(r.Genre);
    use(r.Comment);
    r.ReadFromMemory(data, static_cast<int64_t>(size));
#elif defined(FUZZ_APE)
    TAPETag r;
    r.ReadFromSource(source);
    use(r.Size);
#else
#error "choose a reader"
#endif
    return 0;
}
