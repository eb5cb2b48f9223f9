/* The C interface from C: statuses, result fields, argument rules, the pair's
 * names, the memory functions, a seal in place. Figures as the tool gives
 * them for the same bytes (tests/e2e_cases.cc).
 * Run as: iniseal_library_c_tests SCRATCH_DIR */
#define _POSIX_C_SOURCE 200809L

#include <errno.h>
#include <iniseal/iniseal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

static int g_failures = 0;
static char g_dir[4096];

#define EXPECT(cond)                                                     \
  do {                                                                   \
    if (!(cond)) {                                                       \
      fprintf(stderr, "%s:%d: failed: %s\n", __FILE__, __LINE__, #cond); \
      ++g_failures;                                                      \
    }                                                                    \
  } while (0)

static const char* PathOf(const char* name) {
  static char path[4200];
  snprintf(path, sizeof path, "%s/%s", g_dir, name);
  return path;
}

static void WriteFile(const char* name, const char* bytes, size_t n) {
  FILE* f = fopen(PathOf(name), "wb");
  if (f == NULL || fwrite(bytes, 1, n, f) != n || fclose(f) != 0) {
    fprintf(stderr, "cannot write %s\n", PathOf(name));
    exit(2);
  }
}

/* The file's bytes equal expected. */
static int FileHolds(const char* name, const char* expected) {
  char buffer[256];
  size_t n;
  FILE* f = fopen(PathOf(name), "rb");
  if (f == NULL)
    return 0;
  n = fread(buffer, 1, sizeof buffer, f);
  fclose(f);
  return n == strlen(expected) && memcmp(buffer, expected, n) == 0;
}

/* A result filled with junk, so that a field a call forgets shows. */
static iniseal_result Junk(void) {
  iniseal_result r;
  memset(&r, 0xA5, sizeof r);
  return r;
}

static int IsZero(const iniseal_result* r) {
  return r->checksum == 0 && r->first_line_is_checksum == 0 && r->first_line_value == 0 &&
         r->os_error == 0;
}

static const char kAscii[] = "0x1234\n  [section]\nkey=1\n; comment\n\n\tname = value \n";
static const char kAsciiSealed[] =
    "0x7ec462d\r\n[section]\r\nkey=1\r\n; comment\r\n\r\nname = value \r\n";
static const char kUtf8[] = "0xdead\r\n[s]\r\nk=caf\xc3\xa9\r\n";

static void TestVersionAndTexts(void) {
  int a, b;
  EXPECT(strcmp(iniseal_version(), INISEAL_VERSION) == 0);
  for (a = INISEAL_OK; a <= INISEAL_E_NOT_FILE + 1; ++a) {
    const char* text = iniseal_status_text((iniseal_status)a);
    EXPECT(text != NULL && text[0] != '\0');
    for (b = INISEAL_OK; b < a; ++b)
      EXPECT(strcmp(text, iniseal_status_text((iniseal_status)b)) != 0);
  }
}

static void TestArguments(void) {
  iniseal_result r = Junk();
  EXPECT(iniseal_check_file(NULL, &r) == INISEAL_E_INVALID && IsZero(&r));
  EXPECT(iniseal_verify_file(PathOf("x.ini"), NULL) == INISEAL_E_INVALID);
  r = Junk();
  EXPECT(iniseal_seal_file(NULL, &r) == INISEAL_E_INVALID && IsZero(&r));
  r = Junk();
  EXPECT(iniseal_check_memory(NULL, 3, NULL, &r) == INISEAL_E_INVALID && IsZero(&r));
  EXPECT(iniseal_verify_memory(kAscii, 3, NULL, NULL) == INISEAL_E_INVALID);
  r = Junk();
  /* On POSIX a name is bytes: one that is not UTF-8 is taken as it stands. */
  EXPECT(iniseal_check_file("bad\xff.ini", &r) == INISEAL_E_OPEN && r.os_error == ENOENT);
  r = Junk();
  EXPECT(iniseal_check_memory(kAscii, 4, "\xc3", &r) == INISEAL_OK);
}

static void TestErrors(void) {
  iniseal_result r = Junk();
  EXPECT(iniseal_check_file(PathOf("missing.ini"), &r) == INISEAL_E_OPEN);
  EXPECT(r.os_error == ENOENT && r.checksum == 0 && r.first_line_is_checksum == 0);
  r = Junk();
  EXPECT(iniseal_seal_file(PathOf("missing.ini"), &r) == INISEAL_E_OPEN && r.os_error == ENOENT);

  r = Junk();
  EXPECT(iniseal_verify_file(g_dir, &r) == INISEAL_E_NOT_FILE && IsZero(&r));

  WriteFile("empty.ini", "", 0);
  r = Junk();
  EXPECT(iniseal_verify_file(PathOf("empty.ini"), &r) == INISEAL_E_EMPTY && IsZero(&r));
  r = Junk();
  EXPECT(iniseal_seal_file(PathOf("empty.ini"), &r) == INISEAL_E_EMPTY && IsZero(&r));
  EXPECT(FileHolds("empty.ini", ""));
  WriteFile("bom.ini", "\xef\xbb\xbf", 3);
  r = Junk();
  EXPECT(iniseal_check_file(PathOf("bom.ini"), &r) == INISEAL_E_EMPTY && IsZero(&r));
  r = Junk();
  EXPECT(iniseal_check_memory("", 0, NULL, &r) == INISEAL_E_EMPTY && IsZero(&r));
  r = Junk();
  EXPECT(iniseal_check_memory(NULL, 0, NULL, &r) == INISEAL_E_EMPTY && IsZero(&r));

  {
    /* Bytes that would be lost: each is refused and the file kept. */
    static const struct {
      const char* bytes;
      size_t size;
    } lossy[] = {
        {"0x1\nk=a\0b\n", 10}, /* a zero byte in 8-bit text */
        {"\xef\xbb\xbf"
         "0x1\nk=\xc3\x28\n",
         12},                                /* ill-formed UTF-8 after a mark */
        {"0x1\rk=1\rv=2\r", 12},             /* lines that end in CR alone */
        {"\xff\xfe\x30\x00\x0a\x00\x6b", 7}, /* UTF-16 that ends in half a unit */
    };
    size_t i;
    for (i = 0; i < sizeof lossy / sizeof lossy[0]; ++i) {
      WriteFile("lossy.ini", lossy[i].bytes, lossy[i].size);
      r = Junk();
      EXPECT(iniseal_check_memory(lossy[i].bytes, lossy[i].size, NULL, &r) == INISEAL_E_NOT_TEXT);
      EXPECT(r.os_error == 0);
      r = Junk();
      EXPECT(iniseal_seal_file(PathOf("lossy.ini"), &r) == INISEAL_E_NOT_TEXT && r.os_error == 0);
      r = Junk();
      EXPECT(iniseal_verify_file(PathOf("lossy.ini"), &r) == INISEAL_E_NOT_TEXT);
    }
  }
}

static void TestCheckVerifySeal(void) {
  iniseal_result r = Junk();
  WriteFile("a.ini", kAscii, strlen(kAscii));
  EXPECT(iniseal_check_file(PathOf("a.ini"), &r) == INISEAL_OK);
  EXPECT(r.checksum == 0x7ec462d && r.first_line_is_checksum == 1 && r.first_line_value == 0x1234 &&
         r.os_error == 0);
  r = Junk();
  EXPECT(iniseal_verify_file(PathOf("a.ini"), &r) == INISEAL_MISMATCH);
  EXPECT(r.checksum == 0x7ec462d && r.first_line_value == 0x1234 && r.os_error == 0);
  r = Junk();
  EXPECT(iniseal_seal_file(PathOf("a.ini"), &r) == INISEAL_OK);
  /* The result tells of the line the seal replaced. */
  EXPECT(r.checksum == 0x7ec462d && r.first_line_is_checksum == 1 && r.first_line_value == 0x1234 &&
         r.os_error == 0);
  EXPECT(FileHolds("a.ini", kAsciiSealed));
  EXPECT(access(PathOf("lic.$$$"), F_OK) != 0);
  r = Junk();
  EXPECT(iniseal_verify_file(PathOf("a.ini"), &r) == INISEAL_OK);
  EXPECT(r.checksum == 0x7ec462d && r.first_line_value == 0x7ec462d);
  r = Junk();
  EXPECT(iniseal_verify_memory(kAsciiSealed, strlen(kAsciiSealed), "a.ini", &r) == INISEAL_OK);

  /* A first line that is no checksum: a mismatch, not an error. */
  r = Junk();
  EXPECT(iniseal_verify_memory("[s]\nk=1\n", 8, NULL, &r) == INISEAL_MISMATCH);
  EXPECT(r.first_line_is_checksum == 0 && r.first_line_value == 0 && r.checksum != 0);
}

static void TestPairNames(void) {
  iniseal_result r = Junk();
  /* UTF-8 content as hostcfg.ini is taken in the ANSI code page, as the tool
   * seals it; under any other name it stays UTF-8. */
  EXPECT(iniseal_check_memory(kUtf8, strlen(kUtf8), NULL, &r) == INISEAL_OK &&
         r.checksum == 0xf0f4b6b9u);
  EXPECT(iniseal_check_memory(kUtf8, strlen(kUtf8), "x.ini", &r) == INISEAL_OK &&
         r.checksum == 0xf0f4b6b9u);
  EXPECT(iniseal_check_memory(kUtf8, strlen(kUtf8), "hostcfg.ini", &r) == INISEAL_OK &&
         r.checksum == 0xee06ab8u);
  EXPECT(iniseal_check_memory(kUtf8, strlen(kUtf8), "conf/HOSTCFG.INI", &r) == INISEAL_OK &&
         r.checksum == 0xee06ab8u);

  /* Sealing one file of the pair leaves its partner alone. */
  WriteFile("hostcfg.ini", kUtf8, strlen(kUtf8));
  WriteFile("hostcfgu.ini", kAscii, strlen(kAscii));
  EXPECT(iniseal_seal_file(PathOf("hostcfg.ini"), &r) == INISEAL_OK && r.checksum == 0xee06ab8u);
  EXPECT(FileHolds("hostcfg.ini", "0xee06ab8\r\n[s]\r\nk=caf\xe9\r\n"));
  EXPECT(FileHolds("hostcfgu.ini", kAscii));
  EXPECT(iniseal_verify_file(PathOf("hostcfg.ini"), &r) == INISEAL_OK);
}

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: %s SCRATCH_DIR\n", argv[0]);
    return 2;
  }
  snprintf(g_dir, sizeof g_dir, "%s", argv[1]);
  mkdir(g_dir, 0700);

  TestVersionAndTexts();
  TestArguments();
  TestErrors();
  TestCheckVerifySeal();
  TestPairNames();

  if (g_failures != 0) {
    fprintf(stderr, "%d failures\n", g_failures);
    return 1;
  }
  printf("all passed\n");
  return 0;
}
