// The address sanitizer's settings for the fuzz targets. An in-memory target allocates and frees
// small blocks by the thousand for each input; with the defaults (every new block filled with a
// pattern, 256 MB of freed blocks held back before reuse, so that nearly every block lands on a
// fresh page) the allocator and the page faults took most of a run. A freed block is still held
// back long enough to catch a use after free within one input.
extern "C" const char* __asan_default_options() {
  return "max_malloc_fill_size=0:quarantine_size_mb=16";
}
