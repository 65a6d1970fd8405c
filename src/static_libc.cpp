// Linked into the fully static Release varn only, with the linker told to
// send every reference to the functions below to these stand-ins
// (--wrap=<name>, src/CMakeLists.txt).
//
// Two libraries refer to glibc functions that a static program cannot
// really have: they load the shared glibc (or its NSS modules) at run time,
// so a static varn calling them would quietly depend on the glibc of the
// build machine, and the link warns about each. varn never needs them:
//   - libsqlite3.a(os_unix.o), the Unix file layer every database goes
//     through, also carries SQLite's extension loading (dlopen, dlsym,
//     dlclose, dlerror). varn never enables extension loading.
//   - libcrypto.a: its provider core pulls in the loader of providers and
//     engines kept in shared objects (dso_dlfcn.o: the dl functions and
//     dladdr), and its BIO core pulls in the socket BIOs (bio_addr.o and
//     bio_sock.o: getaddrinfo, freeaddrinfo, gai_strerror, getnameinfo,
//     gethostbyname). varn uses the built-in providers only and opens no
//     socket through OpenSSL.
// The distribution's static libraries are built with these parts, so no
// choice of objects leaves them out. The stand-ins fail the way the real
// functions fail when nothing can be loaded or resolved.

#include <dlfcn.h>
#include <netdb.h>
#include <sys/socket.h>

namespace {

char k_no_loading[] = "varn is linked statically: it loads no shared objects";

}  // namespace

extern "C" {

void* __wrap_dlopen(const char*, int) { return nullptr; }
void* __wrap_dlsym(void*, const char*) { return nullptr; }
int __wrap_dlclose(void*) { return -1; }
char* __wrap_dlerror() { return k_no_loading; }
int __wrap_dladdr(const void*, Dl_info*) { return 0; }

int __wrap_getaddrinfo(const char*, const char*, const addrinfo*, addrinfo** result) {
    *result = nullptr;
    return EAI_FAIL;
}
void __wrap_freeaddrinfo(addrinfo*) {}
const char* __wrap_gai_strerror(int) { return "varn is linked statically: it resolves no host names"; }
int __wrap_getnameinfo(const sockaddr*, socklen_t, char*, socklen_t, char*, socklen_t, int) { return EAI_FAIL; }
hostent* __wrap_gethostbyname(const char*) {
    h_errno = NO_RECOVERY;
    return nullptr;
}

}  // extern "C"
