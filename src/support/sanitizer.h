// Whether this build runs under AddressSanitizer.
#pragma once

#if defined(__SANITIZE_ADDRESS__)
#define TOVA_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TOVA_ADDRESS_SANITIZER 1
#endif
#endif
#ifndef TOVA_ADDRESS_SANITIZER
#define TOVA_ADDRESS_SANITIZER 0
#endif
