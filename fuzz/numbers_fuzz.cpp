// The number readings: integers and floats read from any text, as literals
// and conversions read them, fail only with their standard errors.
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "run/interpreter.h"
#include "value/convert.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // A failed reading is noted for the report in the interpreter's record.
    tova::Interpreter interpreter;
    const tova::CurrentInterpreter current(interpreter);
    const std::string text(reinterpret_cast<const char*>(data), size);
    const auto quietly = [](auto&& read) {
        try {
            read();
        } catch (const std::invalid_argument&) {
        } catch (const std::out_of_range&) {
        }
    };
    quietly([&] { tova::readInteger(text); });
    quietly([&] { tova::readFloat(text); });
    quietly([&] { tova::toText(tova::readNumber(text)); });
    quietly([&] { tova::convertValue(tova::makeString(text), "integer"); });
    quietly([&] { tova::convertValue(tova::makeString(text), "float"); });
    quietly([&] { tova::valuesEqual(tova::makeString(text), tova::makeInteger(1)); });
    return 0;
}
