/*
 * Loads a shared library with dlopen and resolves every listed symbol into its caller's slot, all
 * or none; Unload clears the slots remembered by a successful Load before closing the handle.
 */
#include "tdynamiclibrary.h"

#include <dlfcn.h>

bool TDynamicLibrary::Load(const QString& path, std::initializer_list<TSymbol> symbols) {
    if (m_handle) return true;
    m_error.clear();
    void* handle = dlopen(path.toUtf8().constData(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        m_error = QString::fromLocal8Bit(dlerror());
        return false;
    }
    for (const TSymbol& symbol : symbols) {
        // dlerror is called first so an error text left by an earlier call cannot be taken for
        // this lookup's.
        dlerror();
        void* address = dlsym(handle, symbol.Name);
        if (!address) {
            m_error = QStringLiteral("%1: missing %2").arg(path, QString::fromLatin1(symbol.Name));
            for (const TSymbol& s : symbols) *s.Slot = nullptr;
            dlclose(handle);
            return false;
        }
        *symbol.Slot = address;
    }
    m_handle = handle;
    m_symbols.assign(symbols.begin(), symbols.end());
    return true;
}

void TDynamicLibrary::Unload() {
    if (!m_handle) return;
    for (const TSymbol& s : m_symbols) *s.Slot = nullptr;
    m_symbols.clear();
    dlclose(m_handle);
    m_handle = nullptr;
}
