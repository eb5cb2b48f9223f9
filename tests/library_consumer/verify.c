/* A client of the installed library: verifies the file it is given and
 * prints what it found, as "STATUS CHECKSUM FIRST_LINE_IS_CHECKSUM VERSION". */
#include <iniseal/iniseal.h>
#include <stdio.h>

int main(int argc, char** argv) {
  iniseal_result result;
  iniseal_status status;
  if (argc != 2)
    return 2;
  status = iniseal_verify_file(argv[1], &result);
  printf("%s 0x%lx %d %s\n", iniseal_status_text(status), (unsigned long)result.checksum,
         result.first_line_is_checksum, iniseal_version());
  return status == INISEAL_OK ? 0 : 1;
}
