// The shipped sigs.dat against real files: every signature line is proved by
// files of the producer it names, each of which matches that line and no
// other; files of other producers match none.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "evo2/tools/sniffer.h"
#include "pe/pe_image.h"
#include "tests/support/pe_builder.h"

namespace evo2 {
namespace {

// Which file proves which line (by signature name); "" for a file no line
// may match. Paths are under the fixture folder: the sample programs, the
// files built for this test (sniff/) and those taken from Debian packages
// (sniff/debian/).
struct Proof {
    const char* file;
    const char* signature;
    const char* madeBy;
};

const Proof kProofs[] = {
    {"sniff/mingw_gui.exe", "MinGW-w64 GCC, GUI program (i686)", "i686-w64-mingw32-gcc -mwindows"},
    {"console.exe", "MinGW-w64 GCC, console program (i686)", "i686-w64-mingw32-gcc"},
    {"console_symbols.exe", "MinGW-w64 GCC, console program (i686)", "gcc -g, not stripped"},
    {"sniff/mingw_cpp.exe", "MinGW-w64 GCC, console program (i686)", "i686-w64-mingw32-g++"},
    {"sample.dll", "MinGW-w64 GCC, DLL (i686)", "i686-w64-mingw32-gcc -shared"},
    {"sniff/debian/mingw_zlib1.dll", "MinGW-w64 GCC, DLL (i686)",
     "zlib1.dll of Debian's libz-mingw-w64 (built by Debian)"},
    {"sniff/debian/msvc9_console.exe", "Microsoft Visual C++ 2008-2010 (/GS start-up)",
     "setuptools' cli-32.exe (linker 9.0) in Debian's python3-setuptools-whl"},
    {"sniff/debian/msvc9_gui.exe", "Microsoft Visual C++ 2008-2010 (/GS start-up)",
     "setuptools' gui-32.exe (linker 9.0) in Debian's python3-setuptools-whl"},
    {"sniff/debian/msvc10_console.exe", "Microsoft Visual C++ 2008-2010 (/GS start-up)",
     "distlib's t32.exe (linker 10.0) in Debian's python3-distlib"},
    {"sniff/debian/msvc10_gui.exe", "Microsoft Visual C++ 2008-2010 (/GS start-up)",
     "distlib's w32.exe (linker 10.0) in Debian's python3-distlib"},
    {"sniff/nsis_unicode_true.exe", "NSIS installer, Unicode (MinGW-built stub)",
     "makensis, Unicode true"},
    {"sniff/nsis_unicode_false.exe", "NSIS installer, ANSI (MinGW-built stub)",
     "makensis, Unicode false"},
    {"sniff/go_386.exe", "Go (gc), windows/386", "GOOS=windows GOARCH=386 go build"},
    {"sniff/debian/dotnet_console.exe", ".NET assembly (CLR start-up stub)",
     "nunit-console.exe of Debian's nunit-console (mcs)"},
    {"sniff/debian/dotnet_library.dll", ".NET assembly (CLR start-up stub)",
     "System.Xml.Linq.dll of Debian's libmono-system-xml-linq4.0-cil"},
};

std::string FixturePath(const std::string& name) {
    return std::string(EVO_FIXTURE_DIR) + "/" + name;
}

std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

struct Signature {
    std::string line;  // as in the file, without its line end
    std::string name;
};

// The signature lines after <<BEGIN>>, judged by the sniffer itself.
std::vector<Signature> ShippedSignatures(const std::string& text) {
    std::vector<Signature> signatures;
    size_t begin = text.find("\n<<BEGIN>>");
    EXPECT_NE(begin, std::string::npos);
    size_t at = text.find('\n', begin + 1);
    while (at != std::string::npos && at + 1 < text.size()) {
        size_t end = text.find('\n', at + 1);
        std::string line = text.substr(at + 1, end - at - 1);
        at = end;
        if (line.empty() || line[0] != '[') continue;
        SniffResult alone = Sniff("<<BEGIN>>\n" + line + "\n", {});
        EXPECT_NE(alone.outcome, SniffOutcome::InvalidData) << line;
        size_t equals = line.find('=');
        if (equals != std::string::npos) signatures.push_back({line, line.substr(1, equals - 1)});
    }
    return signatures;
}

bool LineMatches(const Signature& signature, std::span<const uint8_t> entry) {
    return Sniff("<<BEGIN>>\n" + signature.line + "\n", entry).outcome == SniffOutcome::Match;
}

class ShippedSigs : public testing::Test {
  protected:
    void SetUp() override {
        text = ReadText(std::string(EVO2_DATA_DIR) + "/sigs.dat");
        ASSERT_FALSE(text.empty());
        signatures = ShippedSignatures(text);
        ASSERT_FALSE(signatures.empty());
    }

    // The file's entry bytes against every line, and the whole file's verdict.
    void Check(std::span<const uint8_t> entry, const std::string& expected,
               const std::string& what) {
        for (const Signature& signature : signatures)
            EXPECT_EQ(LineMatches(signature, entry), signature.name == expected)
                << what << " against " << signature.line;
        SniffResult verdict = Sniff(text, entry);
        EXPECT_EQ(verdict.Text(), "No ASM Error - PE Sniff Result = " +
                                      (expected.empty() ? "Unknown file type" : expected))
            << what;
    }

    std::string text;
    std::vector<Signature> signatures;
};

TEST_F(ShippedSigs, NamesAreWholeAndUnique) {
    EXPECT_EQ(text.back(), '\n');  // a last line without one is not read
    std::set<std::string> names;
    for (const Signature& signature : signatures) {
        EXPECT_TRUE(names.insert(signature.name).second) << signature.name;
        EXPECT_LE(signature.name.size(), 49u) << "shown cut: " << signature.name;
        EXPECT_EQ(signature.line.back(), ']') << signature.line;
    }
}

TEST_F(ShippedSigs, EveryLineIsProvedByRealFilesAndMatchesNothingElse) {
    std::map<std::string, int> proofs;
    for (const Proof& proof : kProofs) {
        SCOPED_TRACE(std::string(proof.file) + " (" + proof.madeBy + ")");
        PE::CPortableExecutable pe;
        ASSERT_EQ(pe.Open(FixturePath(proof.file)), PE::PEStatus::None);
        Check(pe.BytesOfRva(pe.EntryPoint()), proof.signature, proof.file);
        ++proofs[proof.signature];
    }
    for (const Signature& signature : signatures)
        EXPECT_GT(proofs[signature.name], 0) << "no file proves " << signature.line;
}

// Images no producer of the list made: a hand-made one whose entry point
// is a run of NOPs, and one whose entry point is outside every section.
TEST_F(ShippedSigs, HandMadeImagesMatchNothing) {
    evotest::PeBuilder builder = evotest::PeBuilder::SmallExe();
    evotest::Bytes file = builder.Build();
    PE::CPortableExecutable pe;
    ASSERT_EQ(pe.LoadFromMemory(file), PE::PEStatus::None);
    Check(pe.BytesOfRva(pe.EntryPoint()), "", "NOP entry");
    Check({}, "", "no entry bytes");
}

}  // namespace
}  // namespace evo2
