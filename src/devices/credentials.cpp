/*
 * Overwrites each secret through a volatile pointer, so the zero stores are kept, and then empties
 * it.
 */
#include "devices/credentials.h"

void WipeSecret(std::string& text)
{
    volatile char* p = text.data();
    for (size_t i = 0; i < text.size(); ++i)
        p[i] = 0;
    text.clear();
}

void OvexCredentials::Clear()
{
    for (auto* text : {&mLogin, &mPassword, &mEnablePassword}) {
        if (*text)
            WipeSecret(**text);
        text->reset();
    }
}
