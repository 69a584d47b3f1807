// List text: any text is read back into a list, or refused with an error, and
// whatever is read can be written as list text again and read once more.
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "parse/split.h"
#include "value/codec.h"
#include "value/convert.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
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
    return 0;
}
