/* libiniseal: the checksum, the verdict and the seal of an INI file, as the
 * iniseal tool gives them, for programs that read sealed files.
 *
 * C89 and later, and C++. Every function may be called from several threads at
 * once, each on its own file or buffer; none writes to standard output or
 * standard error. Paths and names are UTF-8 on every platform; on Windows the
 * _w functions take UTF-16 paths. See iniseal(3). */
#ifndef INISEAL_INISEAL_H
#define INISEAL_INISEAL_H

#include <stddef.h>
#if defined(_MSC_VER) && _MSC_VER < 1600
typedef unsigned __int32 uint32_t;
#else
#include <stdint.h>
#endif

#if defined(_WIN32)
#define INISEAL_CALL __cdecl
#if defined(INISEAL_BUILDING)
#define INISEAL_API __declspec(dllexport)
#elif defined(INISEAL_STATIC)
#define INISEAL_API
#else
#define INISEAL_API __declspec(dllimport)
#endif
#else
#define INISEAL_CALL
#if defined(__GNUC__) && __GNUC__ >= 4
#define INISEAL_API __attribute__((visibility("default")))
#else
#define INISEAL_API
#endif
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* What a call found. Every field is set on every return, 0 where the call did
 * not get that far. */
typedef struct iniseal_result {
  uint32_t checksum;          /* the checksum of the content, as check mode prints it */
  int first_line_is_checksum; /* 1: the first line is 0x and hex digits, as verify reads it */
  uint32_t first_line_value;  /* that value when it is, else 0 */
  int os_error;               /* errno (GetLastError on Windows) of the system call that
                                 failed, else 0 */
} iniseal_result;

/* The values stay as they are for every 1.x release; new ones may be added. */
typedef enum iniseal_status {
  INISEAL_OK = 0,         /* done; for verify: the first line holds the checksum */
  INISEAL_MISMATCH = 1,   /* verify: the first line is not the checksum, or no checksum */
  INISEAL_E_OPEN = 2,     /* the file cannot be opened (os_error says why) */
  INISEAL_E_READ = 3,     /* reading the file failed (os_error says why) */
  INISEAL_E_EMPTY = 4,    /* the content holds no line (empty, or a byte order mark alone) */
  INISEAL_E_NOT_TEXT = 5, /* the content cannot be read without loss: a zero character,
                             text not valid in its encoding, half a UTF-16 character at
                             the end, lines that end in CR alone */
  INISEAL_E_CHANGED = 6,  /* seal: the file, or the temporary file, changed while it was
                             sealed; the file was not replaced */
  INISEAL_E_WRITE = 7,    /* seal: the sealed file could not be written or put in the
                             file's place, or the seal was refused (see iniseal(3)); the
                             file is as it was */
  INISEAL_E_NOMEM = 8,    /* out of memory */
  INISEAL_E_INVALID = 9,  /* a NULL argument, or on Windows a path or name that is not
                             valid UTF-8 (on POSIX a name is bytes, taken as they stand) */
  INISEAL_E_NOT_FILE = 10, /* the path names no regular file (a directory, a FIFO, a device) */
  INISEAL_E_UNCONFIRMED = 11 /* seal: the sealed file is in place, but its directory could not
                                be flushed: a power cut may still bring the old file back
                                (os_error says why) */
} iniseal_status;

/* The checksum of the file at path and its first line, as check mode reads
 * them. INISEAL_OK or an error. */
INISEAL_API iniseal_status INISEAL_CALL iniseal_check_file(const char* path, iniseal_result* out);

/* The same, and whether the first line holds the checksum: INISEAL_OK when it
 * does, INISEAL_MISMATCH when it does not, or an error. */
INISEAL_API iniseal_status INISEAL_CALL iniseal_verify_file(const char* path, iniseal_result* out);

/* Seals the file at path, and that file alone: its first line replaced by the
 * checksum, written through a temporary file beside it that takes the file's
 * place in one step. On any error the file is left as it was. The result's
 * first-line fields describe the line that was replaced. */
INISEAL_API iniseal_status INISEAL_CALL iniseal_seal_file(const char* path, iniseal_result* out);

/* check and verify over the size bytes at data, read as the content of a file
 * whose name is name: "hostcfg.ini" and "hostcfgu.ini" (in any case, with or
 * without directories before them) force their code page as in the tool.
 * name may be NULL: no name forces anything. data may be NULL when size is 0. */
INISEAL_API iniseal_status INISEAL_CALL iniseal_check_memory(const void* data, size_t size,
                                                             const char* name, iniseal_result* out);
INISEAL_API iniseal_status INISEAL_CALL iniseal_verify_memory(const void* data, size_t size,
                                                              const char* name,
                                                              iniseal_result* out);

/* A short English text for a status; a text of its own for each, and one for
 * any value not in the list. Never NULL; static. */
INISEAL_API const char* INISEAL_CALL iniseal_status_text(iniseal_status status);

/* The library's version, "x.y.z", the tool's version of the same build. */
INISEAL_API const char* INISEAL_CALL iniseal_version(void);

#if defined(_WIN32)
/* The file functions with UTF-16 paths. */
INISEAL_API iniseal_status INISEAL_CALL iniseal_check_file_w(const wchar_t* path,
                                                             iniseal_result* out);
INISEAL_API iniseal_status INISEAL_CALL iniseal_verify_file_w(const wchar_t* path,
                                                              iniseal_result* out);
INISEAL_API iniseal_status INISEAL_CALL iniseal_seal_file_w(const wchar_t* path,
                                                            iniseal_result* out);
#endif

#ifdef __cplusplus
}
#endif

#endif
