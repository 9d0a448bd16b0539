// Release executable only, linked with -Wl,--wrap=OPENSSL_cpuid_setup (cmake/Release.cmake).
// The static libcrypto probes the processor from its .init section at every start; in a virtual
// machine each of those CPUID instructions traps to the hypervisor, a noticeable share of a
// `vrex --version`. The probe runs instead when OpenSSL initialises itself, which its library
// initialisation does before the first TLS connection or digest. Until then nothing uses it.

extern "C" void __real_OPENSSL_cpuid_setup(void);

extern "C" void __wrap_OPENSSL_cpuid_setup(void) {
  static bool at_start = true;  // the first call is the one from .init, before main
  if (at_start) {
    at_start = false;
    return;
  }
  __real_OPENSSL_cpuid_setup();
}
