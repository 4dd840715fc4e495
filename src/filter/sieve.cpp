/*
 * Builds keep sets as UTF-16 strings and filters text against them. The sets hold LF, CR and the
 * code page's characters for the codes 32 to 126, and the extended set also holds those for 128 to
 * 255. StringSieve turns the set string into a CharacterSet table and makes one branchless pass,
 * keeping each unit whose membership matches keep. The two Keep functions build their set step by
 * step inside a Guard and then call StringSieve with keep true. KeepFilter picks one of them, and
 * the two Set functions build the same sets without a Guard for other callers.
 */
#include "filter/sieve.h"

#include "shell/error_report.h"

namespace tessaline {
namespace {

// Appends the code page's character for each code from first to last inclusive, so 32 to 126 adds
// 95 units; a repeated unit does no harm, since only membership counts.
void AppendCodes(std::u16string& set, int first, int last, const CodePage& codePage) {
    for (int code = first; code <= last; ++code) {
        set += codePage.decode(static_cast<unsigned char>(code));
    }
}

// Keeps or drops each unit without branching on it: every unit is written, and the write
// position only advances past the kept ones.
void SieveInto(std::u16string& result, std::u16string_view text, const CharacterSet& members,
               bool keep) {
    // The text's length is the most that can be kept, so out never writes past the end; the final
    // resize trims to the kept count.
    result.resize(text.size());
    char16_t* out = result.data();
    std::size_t kept = 0;
    for (const char16_t ch : text) {
        out[kept] = ch;
        // The comparison adds 1 or 0, and a dropped unit's slot is overwritten by the next unit.
        // For "a\tb" with a and b in the set and keep true: a goes to 0 (kept 1), \t goes to 1
        // (kept stays 1), b overwrites 1 (kept 2), and the result is "ab".
        kept += members.contains(ch) == keep;
    }
    result.resize(kept);
}

}  // namespace

// One bit per possible code unit, 65536 bits on the heap, so each lookup costs the same whatever
// the size of the set.
CharacterSet::CharacterSet(std::u16string_view members)
    : bits_(std::make_unique<std::bitset<65536>>()) {
    for (const char16_t ch : members)
        bits_->set(ch);
}

std::u16string StringSieve(std::u16string_view text, std::u16string_view set, bool keep,
                           PlatformServices& services) {
    Guard guard(services, u"in Tessaline2021/08/31.modRemove.StringSieve ");
    std::u16string result;
    std::unique_ptr<CharacterSet> members;
    guard.step(100, [&] { result.reserve(text.size()); });
    // The sieve runs only when the set was built; otherwise the result is returned empty.
    guard.step(102, [&] { members = std::make_unique<CharacterSet>(set); });
    // The whole walk over the positions is one step: the result is sized before the walk, so a
    // failure can only come from that sizing and is reported on the line that appends.
    if (members) guard.step(keep ? 110 : 114, [&] { SieveInto(result, text, *members, keep); });
    return result;
}

std::u16string PrintableASCIISet(const CodePage& codePage) {
    std::u16string set = u"\n\r";
    AppendCodes(set, 32, 126, codePage);
    return set;
}

std::u16string PrintableASCIIExtendedSet(const CodePage& codePage) {
    // 2 + 95 + 128 = 225 units, in the order the extended filter appends them.
    std::u16string set = PrintableASCIISet(codePage);
    AppendCodes(set, 128, 255, codePage);
    return set;
}

std::u16string KeepPrintableASCII(std::u16string_view text, const CodePage& codePage,
                                  PlatformServices& services) {
    Guard guard(services, u"in Tessaline2021/08/31.modRemove.KeepPrintableASCII ");
    std::u16string set;
    std::u16string result;
    guard.step(100, [&] { set = u"\n\r"; });
    guard.step(104, [&] { AppendCodes(set, 32, 126, codePage); });
    // The same services are passed on, so StringSieve reports through its own Guard.
    guard.step(108, [&] { result = StringSieve(text, set, true, services); });
    return result;
}

std::u16string KeepPrintableASCIIExtended(std::u16string_view text, const CodePage& codePage,
                                          PlatformServices& services) {
    Guard guard(services, u"in Tessaline2021/08/31.modRemove.KeepPrintableASCIIExtended ");
    std::u16string set;
    std::u16string result;
    guard.step(100, [&] { set = u"\n\r"; });
    guard.step(104, [&] { AppendCodes(set, 32, 126, codePage); });
    guard.step(110, [&] { AppendCodes(set, 128, 255, codePage); });
    guard.step(114, [&] { result = StringSieve(text, set, true, services); });
    return result;
}

std::u16string KeepFilter(KeepOption option, std::u16string_view text, const CodePage& codePage,
                          PlatformServices& services) {
    // Any option other than PrintableASCII takes the extended filter.
    return option == KeepOption::PrintableASCII
               ? KeepPrintableASCII(text, codePage, services)
               : KeepPrintableASCIIExtended(text, codePage, services);
}

}  // namespace tessaline
