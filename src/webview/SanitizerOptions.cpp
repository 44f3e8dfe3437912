// Linked into every program that loads Qt WebEngine (see CMakeLists.txt). Under AddressSanitizer
// the engine's own library (Chromium) deletes some of its objects through a type of another size:
// the check of sized deletes reports it in ~WebContentsAdapter whenever a page closes. Not ours to
// mend, so that one check is off in these programs; every other check stays on.
#ifdef __SANITIZE_ADDRESS__
extern "C" const char* __asan_default_options()
{
    return "new_delete_type_mismatch=0";
}
#endif
