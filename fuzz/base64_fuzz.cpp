// Base64: any text decodes or fails with one of its three errors, and any
// bytes come back unchanged from their encoding.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>

#include "value/codec.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    try {
        tova::decodeBase64(bytes);
    } catch (const std::runtime_error&) {
    }
    const std::string encoded = tova::encodeBase64(bytes);
    if (encoded.size() != (size + 2) / 3 * 4) std::abort();
    if (tova::decodeBase64(encoded) != bytes) std::abort();
    return 0;
}
