// List text: any text is read back into a list, or refused with an error, and
// whatever is read can be written as list text again and read once more. The
// input is read as it is; a short one is also read, without its first byte,
// inside as many pairs of brackets as that byte says, by the hundred, so that
// nesting up to and far past the limit is met without long inputs.
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "parse/split.h"
#include "run/interpreter.h"
#include "value/codec.h"
#include "value/convert.h"

namespace {

void readAndWriteBack(const std::string& text) {
    try {
        const tova::Items items = tova::decodeListText(text);
        const std::string written = tova::encodeListText(items);
        tova::toText(tova::makeList(items));
        tova::decodeListText(written);
    } catch (const tova::ProgramExit&) {
    } catch (const std::runtime_error&) {
    } catch (const std::invalid_argument&) {
    } catch (const std::out_of_range&) {
    } catch (const std::length_error&) {
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // A failed reading is noted for the report in the interpreter's record.
    tova::Interpreter interpreter;
    const tova::CurrentInterpreter current(interpreter);
    const std::string text(reinterpret_cast<const char*>(data), size);
    readAndWriteBack(text);
    if (size == 0 || size > 513) return 0;
    // Up to 25,500 levels: below, at and past the nesting limit.
    const std::size_t depth = std::size_t(data[0]) * 100;
    readAndWriteBack(std::string(depth, '(') + text.substr(1) + std::string(depth, ')'));
    return 0;
}
