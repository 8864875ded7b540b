// Word expansion: scanning helpers.
#include "subst.h"

std::size_t skipsubscript(std::string_view s, std::size_t start, int) {
    int depth = 0;
    for (std::size_t i = start; i < s.size(); i++) {
        char c = s[i];
        if (c == '\\') {
            i++;
        } else if (c == '\'' || c == '"') {
            std::size_t close = s.find(c, i + 1);
            if (close == std::string_view::npos)
                return s.size();
            i = close;
        } else if (c == '[') {
            depth++;
        } else if (c == ']' && --depth == 0) {
            return i;
        }
    }
    return s.size();
}
