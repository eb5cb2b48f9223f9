/* The public header compiles on its own in every C standard a client may use. */
#include <iniseal/iniseal.h>

/* Each declaration used, so that a wrong one is an error, not a warning. */
static iniseal_status (*const check)(const char*, iniseal_result*) = iniseal_check_file;
static iniseal_status (*const verify)(const void*, size_t, const char*,
                                      iniseal_result*) = iniseal_verify_memory;

int iniseal_header_check(void);
int iniseal_header_check(void) {
  iniseal_result result;
  result.checksum = 0;
  result.first_line_is_checksum = INISEAL_E_NOT_FILE;
  return check != 0 && verify != 0 && iniseal_version() != 0 &&
         iniseal_status_text(INISEAL_OK) != 0 && result.first_line_is_checksum != 0;
}
