// The splitter: any text is cut without fault, and the three readings of the
// nesting rules agree: the one-shot splitter, the splitter of a kept source
// text, and the check that tells whether a text is left open.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "parse/split.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    tova::StatementList statements;
    bool balanced = true;
    try {
        statements = tova::splitStatements(text);
    } catch (const tova::UnbalancedText&) {
        balanced = false;
    }
    if (balanced == tova::findOpenText(text).has_value()) std::abort();

    const tova::SourceText source(text);
    try {
        const std::vector<tova::SourceText::Cut> cuts = source.split(source.text());
        if (!balanced || cuts.size() != statements.size()) std::abort();
        for (std::size_t i = 0; i < cuts.size(); ++i) {
            if (cuts[i].tokens.size() != statements[i].size()) std::abort();
            for (std::size_t j = 0; j < cuts[i].tokens.size(); ++j)
                if (cuts[i].tokens[j] != statements[i][j]) std::abort();
        }
    } catch (const tova::UnbalancedText&) {
        if (balanced) std::abort();
    }
    if (balanced) tova::statementStartLines(text);
    return 0;
}
