#pragma once
// Fixtures built in code for every test executable.
#include <QString>
#include <cstdint>
#include <string>
#include <vector>

namespace testsupport {

// The program folder the build made (executable, our libraries), with a trailing "/".
QString BuiltProgramFolder();

// A fresh folder under the system's temporary folder, removed with the object.
class TTempDir {
public:
    TTempDir();
    ~TTempDir();
    TTempDir(const TTempDir&) = delete;
    TTempDir& operator=(const TTempDir&) = delete;
    const QString& path() const { return m_path; }  // without trailing "/"
    QString file(const QString& name) const { return m_path + "/" + name; }

private:
    QString m_path;
};

// A program folder for a test: copies of every file of the built one (folders linked) except
// those named in `without` (for example "libbasscd.so").
void MakeProgramFolder(const QString& folder, const std::vector<QString>& without = {});

// Interleaved 16-bit PCM of a sine, `amplitude` 0..1 of full scale, the same in every channel.
std::vector<int16_t> Sine16(double frequency, double seconds, int sampleRate, int channels, double amplitude = 0.5);

// A canonical 44-byte-header RIFF/WAVE file of 16-bit PCM.
std::string WavBytes(const std::vector<int16_t>& samples, int sampleRate, int channels);
void WriteFile(const QString& path, const std::string& bytes);
std::string ReadFile(const QString& path);

// True when `program` is found on PATH.
bool HaveTool(const char* program);
// True in the full run (ORVELLO_REQUIRE_TOOLS=1, set by tools/test.sh): a test whose outside
// program is missing fails there instead of being skipped, so a skip never hides that nothing
// was checked.
bool ToolsRequired();

}  // namespace testsupport

// Ends the test when something outside it (a tool, an encoder, the display) is not there:
// skipped in a partial run, failed in the full run.
#define ORVELLO_TOOL_UNAVAILABLE(why)                      \
    do {                                                   \
        if (testsupport::ToolsRequired()) FAIL() << (why); \
        GTEST_SKIP() << (why);                             \
    } while (0)

// Skips the test when `program` is missing, or fails it in the full run.
#define ORVELLO_REQUIRE_TOOL(program)                                                                              \
    do {                                                                                                           \
        if (!testsupport::HaveTool(program)) ORVELLO_TOOL_UNAVAILABLE(std::string(program) + " is not installed"); \
    } while (0)
