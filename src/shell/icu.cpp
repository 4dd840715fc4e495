#include "shell/icu.h"

#ifdef TESSALINE_ICU_ON_DEMAND
#include <dlfcn.h>
#endif

namespace tessaline {
namespace {

#ifdef TESSALINE_ICU_ON_DEMAND

// ICU's headers rename each function after the version they come with (u_charName_72), and the
// library's name carries that version too: both are spelt here as the headers give them.
#define TESSALINE_SPELT(x) #x
#define TESSALINE_SPELLING(x) TESSALINE_SPELT(x)
constexpr const char* kCommonLibrary = "libicuuc.so." TESSALINE_SPELLING(U_ICU_VERSION_MAJOR_NUM);
constexpr const char* kI18nLibrary = "libicui18n.so." TESSALINE_SPELLING(U_ICU_VERSION_MAJOR_NUM);

template <typename Function>
bool Find(void* library, const char* name, Function& function) {
    function = reinterpret_cast<Function>(::dlsym(library, name));
    return function != nullptr;
}

IcuFunctions Load(bool& loaded) {
    IcuFunctions icu;
    void* common = ::dlopen(kCommonLibrary, RTLD_NOW | RTLD_LOCAL);
    void* i18n = common ? ::dlopen(kI18nLibrary, RTLD_NOW | RTLD_LOCAL) : nullptr;
    loaded = i18n && Find(common, TESSALINE_SPELLING(u_charName), icu.charName) &&
             Find(i18n, TESSALINE_SPELLING(utrans_openU), icu.openTransliterator) &&
             Find(i18n, TESSALINE_SPELLING(utrans_transUChars), icu.transliterate) &&
             Find(i18n, TESSALINE_SPELLING(utrans_close), icu.closeTransliterator);
    return icu;  // the libraries stay loaded for the rest of the run
}

#else

IcuFunctions Load(bool& loaded) {
    loaded = true;
    return {&u_charName, &utrans_openU, &utrans_transUChars, &utrans_close};
}

#endif

}  // namespace

const IcuFunctions* Icu() {
    static bool loaded = false;
    static const IcuFunctions icu = Load(loaded);
    return loaded ? &icu : nullptr;
}

}  // namespace tessaline
