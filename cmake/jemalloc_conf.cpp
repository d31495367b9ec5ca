// jemalloc's settings, compiled into each program that links it
// (quarnel_link_allocator). A background thread hands freed pages back to
// the system after a second, so a crawl's peak resident memory stays at
// glibc's (its default, ten seconds and only on the next allocation, kept
// about a tenth more) and a finished crawl's memory is returned while the
// program idles.
extern "C" {
// Read by jemalloc before the first allocation; the name is its interface.
extern const char* malloc_conf;
const char* malloc_conf = "background_thread:true,dirty_decay_ms:1000,muzzy_decay_ms:0";
}
