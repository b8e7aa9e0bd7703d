/*
 * mailbook: the five-call directory interface over the address books of the user's mail
 * client: Thunderbird's SQLite address books (abook.sqlite and the other books of the default
 * profile, read as a running Thunderbird sees them, write-ahead log included, without writing
 * to the profile) and vCard files (one .vcf file or a folder of them, vCard 2.1, 3.0 and 4.0,
 * their CHARSET parameters and base64 text values).
 *
 * Calling order: MAILBOOK_Init, MAILBOOK_Query (the host's picker lets the user choose
 * entries), MAILBOOK_GetData until it returns 0, MAILBOOK_Release, MAILBOOK_Uninit.
 *
 * Every call returns non-zero for success. A call that fails returns 0 and leaves its error
 * code for MAILBOOK_GetLastError(), per calling thread. The state is one per process and serves
 * one directory session at a time; the calls may come from any thread, one at a time.
 *
 * The Windows build of this library exported the five calls by ordinal: MAILBOOK_Init 1,
 * MAILBOOK_Query 2, MAILBOOK_GetData 3, MAILBOOK_Release 4, MAILBOOK_Uninit 5. ELF shared
 * objects have no ordinals; the names are the interface.
 */
#ifndef MAILBOOK_H
#define MAILBOOK_H

#include <stdint.h>

#if defined(MAILBOOK_BUILDING)
#define MAILBOOK_API __attribute__((visibility("default")))
#else
#define MAILBOOK_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* ---- error codes ---- */
#define MAILBOOK_ERROR_NO_DATA 232u                 /* nothing picked; GetData after the last entry */
#define MAILBOOK_E_FAIL 0x80004005u                 /* Init: no address book found */
#define MAILBOOK_E_INVALIDARG 0x80070057u           /* a null name, a negative count, a picker's bad answer */
#define MAILBOOK_E_OUTOFMEMORY 0x8007000Eu
#define MAILBOOK_E_UNEXPECTED 0x8000FFFFu           /* Query before Init */
#define MAILBOOK_TYPE_E_BUFFERTOOSMALL 0x80028016u  /* the record does not fit the caller's buffer */
#define MAILBOOK_E_UNKNOWN_ATTRIBUTE 0x90000002u    /* a name that is not in the attribute table */
#define MAILBOOK_E_CANCELLED 0x90000030u            /* the user cancelled the picker: callers show no message */
#define MAILBOOK_E_NO_PICKER 0x90000031u            /* the host set no picker */
#define MAILBOOK_E_SOURCE_UNREADABLE 0x90000040u    /* the address book cannot be opened or read */
#define MAILBOOK_E_SOURCE_FORMAT 0x90000041u        /* the file is not an address book this library reads, or damaged */

/* ---- the picker the host supplies ----
 *
 * One entry of the address book as the picker shows it. email is the address that "mail"
 * gives (empty when the entry has none); book names the address book the entry comes from.
 * The texts stay valid until the picker returns. */
typedef struct MAILBOOK_Contact {
    const char* name;
    const char* email;
    const char* book;
} MAILBOOK_Contact;

/* Lets the user pick entries: writes the indexes (into contacts) of the picked entries, in the
 * order picked, to picks (room for capacity indexes, capacity == count) and returns their number;
 * 0 when nothing was picked; -1 when the user cancelled. window is the value given to
 * MAILBOOK_Init. The picker must not call this library. */
typedef int (*MAILBOOK_Picker)(void* context, uintptr_t window, const MAILBOOK_Contact* contacts, int count,
                               int* picks, int capacity);

/* ---- the five calls ---- */

/* Keeps copies of the three texts (each up to 256 characters; null for none; the address book
 * does not use them) and the window value, and finds the address book: the source set with
 * MAILBOOK_SetSource, else the default Thunderbird profile. Fails with MAILBOOK_E_FAIL when
 * there is none. */
MAILBOOK_API int MAILBOOK_Init(const char* text1, const char* text2, const char* text3, uintptr_t window);

/* Reads the address book, hands its entries to the picker and keeps the picked ones, with
 * copies of the count attribute names (each up to 256 characters). The filter is ignored.
 * Fails with the address book's code (it cannot be read: the session ends, as after Uninit),
 * MAILBOOK_E_CANCELLED, MAILBOOK_E_NO_PICKER, or MAILBOOK_ERROR_NO_DATA when nothing was picked
 * (the session stays initialised in those three cases). */
MAILBOOK_API int MAILBOOK_Query(const char* filter, const char* const* names, int count);

/* Writes the next picked entry's record into buffer (size bytes): one text pointer per
 * requested name, then the texts, zero-terminated and packed, each pointer pointing into the
 * buffer. Names (letter case significant): "cn" display name; "mail" the preferred (else first)
 * address when it is an Internet address, else the first address beginning with "SMTP:"
 * (without it), else empty; "fax" the fax number; "description" the note; "department" the
 * organisation's unit. A missing value is an empty text.
 * Fails with MAILBOOK_ERROR_NO_DATA after the last entry, MAILBOOK_TYPE_E_BUFFERTOOSMALL (the
 * picked entries are released), MAILBOOK_E_UNKNOWN_ATTRIBUTE (the position stays). With no
 * names it only moves to the next entry. */
MAILBOOK_API int MAILBOOK_GetData(void* buffer, int size);

/* Releases the picked entries; returns 1 in any state. */
MAILBOOK_API int MAILBOOK_Release(void);

/* Ends the session; returns 1 in any state. */
MAILBOOK_API int MAILBOOK_Uninit(void);

/* ---- beyond the five calls ---- */

/* The calling thread's error code of its last failed call. */
MAILBOOK_API unsigned int MAILBOOK_GetLastError(void);

/* The address book the next Init uses: a vCard file, a folder of .vcf files, a Thunderbird
 * .sqlite book, a Thunderbird profile folder or the folder that holds profiles.ini; null or
 * empty for the default (the default profile of the user's Thunderbird). Returns 1. */
MAILBOOK_API int MAILBOOK_SetSource(const char* path);

/* The picker Query calls (null: none, Query then fails with MAILBOOK_E_NO_PICKER). Returns 1. */
MAILBOOK_API int MAILBOOK_SetPicker(MAILBOOK_Picker picker, void* context);

#ifdef __cplusplus
}
#endif

#endif /* MAILBOOK_H */
