/* libserd's bare parse of an N-Triples file, the floor run.py measures the
   roads against: every statement goes to a sink that only counts it. Prints
   the statement count and the seconds the parse took. */
#include <serd/serd.h>

#include <stdio.h>
#include <time.h>

static SerdStatus drop(void* handle, SerdStatementFlags flags, const SerdNode* graph, const SerdNode* subject,
                       const SerdNode* predicate, const SerdNode* object, const SerdNode* datatype,
                       const SerdNode* language) {
  (void)flags, (void)graph, (void)subject, (void)predicate, (void)object, (void)datatype, (void)language;
  ++*(unsigned long*)handle;
  return SERD_SUCCESS;
}

static double now(void) {
  struct timespec at;
  clock_gettime(CLOCK_MONOTONIC, &at);
  return (double)at.tv_sec + (double)at.tv_nsec / 1e9;
}

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: %s FILE.nt\n", argv[0]);
    return 2;
  }
  unsigned long statements = 0;
  double start = now();
  SerdReader* reader = serd_reader_new(SERD_NTRIPLES, &statements, NULL, NULL, NULL, drop, NULL);
  /* Strict, as serdi is by default and as the module's reader is. */
  serd_reader_set_strict(reader, true);
  SerdStatus status = serd_reader_read_file(reader, (const uint8_t*)argv[1]);
  serd_reader_free(reader);
  double seconds = now() - start;
  if (status != SERD_SUCCESS) {
    fprintf(stderr, "%s: %s\n", argv[1], (const char*)serd_strerror(status));
    return 1;
  }
  printf("%lu %.6f\n", statements, seconds);
  return 0;
}
