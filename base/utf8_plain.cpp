/*
 * Walks the text one sequence at a time: the lead byte fixes the length and the range of the
 * second byte, while later bytes need only lie in 80 to BF.
 */
#include "base/utf8_plain.h"

#include <cstddef>

namespace base {

bool isValidUtf8Plain(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size()) {
        const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[i + k]); };
        const unsigned char lead = byte(0);
        if (lead <= 0x7F) {
            ++i;
            continue;
        }
        // How many bytes follow the lead, and the range of the first of them.
        std::size_t follow = 0;
        unsigned char low = 0x80;
        unsigned char high = 0xBF;
        // C0 and C1 end in the final rejection, as they could only start overlong forms, such as
        // C0 80 for U+0000.
        if (lead >= 0xC2 && lead <= 0xDF) {
            follow = 1;
        } else if (lead == 0xE0) {
            follow = 2;
            low = 0xA0;  // no overlong form
        } else if ((lead >= 0xE1 && lead <= 0xEC) || lead == 0xEE || lead == 0xEF) {
            follow = 2;
        } else if (lead == 0xED) {
            follow = 2;
            high = 0x9F;  // no surrogate
        } else if (lead == 0xF0) {
            follow = 3;
            low = 0x90;  // no overlong form
        } else if (lead >= 0xF1 && lead <= 0xF3) {
            follow = 3;
        } else if (lead == 0xF4) {
            follow = 3;
            high = 0x8F;  // nothing past U+10FFFF
        } else {
            return false;
        }
        // Has to precede the reads below: for E2 82 at the end of the text, 2 bytes remain and
        // follow is 2, so the cut-off sequence is refused.
        if (s.size() - i <= follow) return false;
        if (byte(1) < low || byte(1) > high) return false;
        for (std::size_t k = 2; k <= follow; ++k)
            if (byte(k) < 0x80 || byte(k) > 0xBF) return false;
        i += follow + 1;
    }
    return true;
}

}  // namespace base
