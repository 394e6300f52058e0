// Under AddressSanitizer (scripts/test --sanitize=address): Qt WebEngine's
// Chromium frees some of its own objects through a base of another size,
// which ASan reports as a new/delete size mismatch inside libQt6WebEngineCore
// when a page is torn down. That code is not ours and not instrumented;
// only that one check is off for this program, every other one stays.
// ASAN_OPTIONS still overrides these defaults.
extern "C" const char *__asan_default_options()
{
    return "new_delete_type_mismatch=0";
}
