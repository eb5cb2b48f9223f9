/* A client of iniseal.dll for the test under Wine: one call on one file, its
 * status and result printed as "STATUS CHECKSUM FIRST_IS_CHECKSUM FIRST_VALUE
 * OS_ERROR".
 *   wine_client check|verify|seal|check_w|verify_w|seal_w|check_memory|verify_memory PATH
 * The path comes in as UTF-16 and goes to the library as UTF-8, as UTF-16 for
 * the _w calls, or as the name of the file's bytes for the memory calls. */
#include <iniseal/iniseal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <wchar.h>
#include <windows.h>

static iniseal_status FromMemory(const wchar_t* path, const char* name, int verify,
                                 iniseal_result* r) {
  static char data[1 << 20];
  size_t n;
  FILE* f = _wfopen(path, L"rb");
  if (f == NULL)
    return INISEAL_E_OPEN;
  n = fread(data, 1, sizeof data, f);
  fclose(f);
  return verify ? iniseal_verify_memory(data, n, name, r) : iniseal_check_memory(data, n, name, r);
}

int wmain(int argc, wchar_t** argv) {
  char path[4096];
  const wchar_t* call;
  iniseal_result r;
  iniseal_status s;
  if (argc != 3 || !WideCharToMultiByte(CP_UTF8, 0, argv[2], -1, path, sizeof path, NULL, NULL))
    return 2;
  call = argv[1];
  if (wcscmp(call, L"check") == 0)
    s = iniseal_check_file(path, &r);
  else if (wcscmp(call, L"verify") == 0)
    s = iniseal_verify_file(path, &r);
  else if (wcscmp(call, L"seal") == 0)
    s = iniseal_seal_file(path, &r);
  else if (wcscmp(call, L"check_w") == 0)
    s = iniseal_check_file_w(argv[2], &r);
  else if (wcscmp(call, L"verify_w") == 0)
    s = iniseal_verify_file_w(argv[2], &r);
  else if (wcscmp(call, L"seal_w") == 0)
    s = iniseal_seal_file_w(argv[2], &r);
  else if (wcscmp(call, L"check_memory") == 0)
    s = FromMemory(argv[2], path, 0, &r);
  else if (wcscmp(call, L"verify_memory") == 0)
    s = FromMemory(argv[2], path, 1, &r);
  else
    return 2;
  printf("%d %lu %d %lu %d %s\n", (int)s, (unsigned long)r.checksum, r.first_line_is_checksum,
         (unsigned long)r.first_line_value, r.os_error, iniseal_version());
  return 0;
}
