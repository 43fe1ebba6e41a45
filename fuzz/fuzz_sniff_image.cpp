// Any bytes as a PE file through both stages of the sniffer: the signature
// pass with a few lines of each kind, then the evidence of the image (Rich
// header, sections, overlay, Go build information). The verdict keeps its
// form and every finding can be listed.
#include <cstdint>
#include <span>
#include <string>

#include "evo2/tools/sniffer.h"
#include "pe/pe_image.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const evo2::SignatureFile kOurs = evo2::SignatureFile::FromText(
        "<<BEGIN>>\n[UPX-packed EXE=60BE::::::::8DBE::::::::57]\n[Jump=E9]\n");
    static const evo2::SignatureFile kUser = evo2::SignatureFile::FromText(
        "[Anywhere]\nsignature = 4D 5A ?? 0?\nep_only = false\n[Entry]\nsignature = 55 8B\n"
        "ep_only = true\n");
    PE::CPortableExecutable pe;
    if (pe.LoadFromMemory(std::span<const uint8_t>(data, size)) != PE::PEStatus::None) return 0;
    for (bool all : {false, true}) {
        evo2::SniffReport report = evo2::SniffImage(kOurs, pe, all, &kUser);
        std::string text = report.Text();
        if (text.rfind("No ASM Error - PE Sniff Result = ", 0) != 0 || report.verdict.empty())
            __builtin_trap();
        for (const std::string& note : report.evidence.Notes())
            if (note.empty()) __builtin_trap();
    }
    return 0;
}
