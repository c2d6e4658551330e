#pragma once

#include <openssl/crypto.h>

namespace shared {

// libcrypto normally frees its per-thread state from an exit handler. Qt's pool
// threads are detached, so one of them can still be running its own OpenSSL
// clean-up after main has returned and joined the pool; the exit handler then
// frees the same state a second time (a double free at exit, rare but real).
// The process is ending anyway, so we ask libcrypto to leave that state to it.
// This has to be libcrypto's first initialisation to count, hence a static
// initialiser in every file of ours that calls libcrypto, which runs before
// main and before Qt could load its own TLS backend.
inline const bool LIBCRYPTO_WITHOUT_EXIT_HANDLER = OPENSSL_init_crypto(OPENSSL_INIT_NO_ATEXIT, nullptr) == 1;

} // namespace shared
