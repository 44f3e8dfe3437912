// The diff script's answer read into a comparison: rows numbered in order, whatever the text.
#include "core/compare/ConfigDiff.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const auto result = ConfigDiffResult::fromScriptAnswer(
        QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    if (!result)
        return 0;
    for (qsizetype i = 0; i < result->rows.size(); ++i)
        if (result->rows[i].id != i)
            std::abort();
    return 0;
}
