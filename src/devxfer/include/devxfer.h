/*
 * devxfer: the transfer library for the devices' port 7777 (word-framed uploads,
 * downloads and queries), firmware image checks, colour-table files and the
 * change-IP listener on port 2006.
 *
 * Every function returns an int: 1 (or non-zero) for success, 0 for failure.
 * Callers own every buffer they pass. No call allocates memory the caller frees.
 *
 * Words on the wire are 32-bit little-endian integers, in both directions.
 *
 * Threads: every call that talks to a device opens its own connection and keeps
 * its own error code (one per thread), so calls from different threads never use
 * or close each other's connection and may run at the same time.
 *
 * Waits: each reply must arrive whole within its wait, counted from its request
 * (60 s for a query's whole reply and for an upload's accept word; the download's
 * length word and its data 10 s each; an upload's final status 60 to 600 s by
 * type); a device that sends slowly gets no more time than one that sends nothing.
 * An upload's size word and data must leave within the reply wait and one second
 * for every 64 KiB. SetReplyTimeout and SetCallDeadline change these bounds.
 *
 * The Windows build of this library exported the same functions by ordinal:
 * UpLoad 2, ConnectionTest 3, InitChangeIPDaemon 4, UnloadChangeIPDaemon 5,
 * AddCheckSum 6, VerifyCheckSum 7, GetColortableInfo 8, ColorTbl256KTo128K 9,
 * GetRemoteStatus 10, GetCheckInfo 11, DownLoad 12, GetProductInfo 13,
 * GetProductID 14, Elf_load 15, GetDeviceInfo 16. ELF shared objects have no
 * ordinals; the names are the interface.
 */
#ifndef DEVXFER_H
#define DEVXFER_H

#if defined(DEVXFER_BUILDING)
#define DEVXFER_API __attribute__((visibility("default")))
#else
#define DEVXFER_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Error codes, as UpLoad and DownLoad report them through their last argument. */
#define XFER_ERR_NONE 0
#define XFER_ERR_FILE 10      /* a file cannot be opened, read, written, or has the wrong name, size or content */
#define XFER_ERR_SOCKET 11    /* socket creation, connect, a send or a receive failed */
#define XFER_ERR_TIMEOUT 12   /* no reply within the wait */
#define XFER_ERR_CHECKSUM 14  /* the image check before an upload failed */
#define XFER_ERR_MEMORY 15    /* a buffer cannot be allocated */
#define XFER_ERR_REFUSED 16   /* the device refused (accept word 0) or announced 0 bytes */
#define XFER_ERR_NO_DRIVER 17 /* the colour table holds no printer driver */
/* Any other non-zero code is the final status word the device sent after an upload. */

#define XFER_UPLOAD 1
#define XFER_QUERY 2
#define XFER_PORT 7777
#define XFER_CHANGEIP_PORT 2006

/* ---- connection and queries ---- */

/* Connects to ip:7777 and closes at once without sending anything. */
DEVXFER_API int ConnectionTest(const char* ip);

/* Status word and status text (text: a buffer of 260 bytes; at most 259 characters are written). */
DEVXFER_API int GetRemoteStatus(const char* ip, int* status, char* text);

/* Product identifier; 4501 (0x1195) is the supported product. */
DEVXFER_API int GetProductID(const char* ip, int* productId);

/* The two product words. */
DEVXFER_API int GetProductInfo(const char* ip, int* first, int* second);

/* Two words, the MAC address text (at most 16 characters) and the device name (at most 20).
 * The caller's text buffers must hold at least 17 and 21 bytes; pass zero-filled ones. */
DEVXFER_API int GetDeviceInfo(const char* ip, int* first, int* second, char* macText, char* deviceName);

/* Reads one of the device's tables (type 0 to 10) into buffer. Types above 10 fail with
 * XFER_ERR_FILE without connecting. *error receives the error code on every return. */
DEVXFER_API int DownLoad(const char* ip, unsigned type, char* buffer, int bufferSize, int* receivedLength,
                         int* error);

/* Sends a file or table to the device; type 0 to 32 (12 and above 32 do nothing and
 * report error 0). *error receives the error code on every return. */
DEVXFER_API int UpLoad(const char* ip, unsigned type, const char* fileName, int* error);

/* Time allowed for a connect, in milliseconds, for every later call of any thread
 * (5000 when never set). Values below 1 restore the default. Returns 1. */
DEVXFER_API int SetConnectTimeout(int milliseconds);
/* The connect time-out now in force, in milliseconds; the management session of the
 * program bounds its own connects by it too. */
DEVXFER_API int GetConnectTimeout(void);

/* The calling thread's error code of its last devxfer call (the calls without an error
 * argument report failures only through it). */
DEVXFER_API int GetLastTransferError(void);

/* The reply wait, in milliseconds, for every later call of any thread (60000 when never
 * set; values below 1 restore that). Every wait of 60 s becomes this wait; the download's
 * 10-s waits become it when it is shorter; an upload's longer waits for the device's work
 * (240, 360 and 600 s) are never shortened by it, only lengthened. Returns 1. */
DEVXFER_API int SetReplyTimeout(int milliseconds);
/* The reply wait now in force, in milliseconds; the management session of the program
 * bounds each of its replies by it too. */
DEVXFER_API int GetReplyTimeout(void);

/* A deadline for the calling thread, `milliseconds` from now: every later call of this
 * thread ends by then, its connect and every wait cut short at the deadline (the call
 * fails as one that could not connect or whose device stopped answering). 0 or less
 * removes it. Returns 1. */
DEVXFER_API int SetCallDeadline(int milliseconds);
/* Milliseconds left before the calling thread's deadline (0 once it has passed), or -1
 * when the thread has none. */
DEVXFER_API int GetCallDeadlineLeft(void);

/* How the calling thread's last call that talks to a device ended. */
#define XFER_OUTCOME_DONE 0          /* the exchange ran to its end, or none was made */
#define XFER_OUTCOME_NOT_CONNECTED 1 /* refused, unreachable or not connected within the connect time-out */
#define XFER_OUTCOME_NO_REPLY 2      /* connected, then no whole reply within its wait (or no data taken) */
#define XFER_OUTCOME_CLOSED 3        /* connected, then the device closed or reset the connection */
#define XFER_OUTCOME_REFUSED 4       /* the device refused the request or announced too little */
DEVXFER_API int GetLastTransferOutcome(void);
/* For XFER_OUTCOME_NO_REPLY: the wait that ran out, in milliseconds, counted from the
 * request (0 for the other outcomes). */
DEVXFER_API int GetLastTransferWait(void);

/* ---- firmware image checks ---- */

/* Pads the image to its block size and writes its trailer. For kind 3, fileName (a buffer of
 * at least 260 bytes) is first turned from an ELF program into a gzip-compressed flat image
 * "X.ame" and is rewritten to that name. toolFolder is accepted for compatibility and unused:
 * the compression is done inside the library. */
DEVXFER_API int AddCheckSum(int kind, char* fileName, const unsigned char* extra, const unsigned char* checkInfo,
                            const char* toolFolder);

/* 1 when the image passes the check of its kind. */
DEVXFER_API int VerifyCheckSum(int kind, const char* fileName);

/* The check-information word (and for kinds 0 and 4 the extra word) stored in the trailer. */
DEVXFER_API int GetCheckInfo(int kind, const char* fileName, unsigned* checkInfo, unsigned* extra);

/* Flattens the .text and .data sections of a 32-bit little-endian ELF file into "<name up to
 * its first dot>.ame"; fileName (a buffer of at least 260 bytes) is rewritten to that name. */
DEVXFER_API int Elf_load(char* fileName, unsigned* imageLength);

/* ---- colour tables ---- */

/* The first 131,072 bytes of the file into table (a buffer of at least 131,072 bytes). */
DEVXFER_API int ColorTbl256KTo128K(const char* path, char* table);

/* Driver name (buffer of at least 65 bytes), printer language index and name (buffer of at
 * least 32 bytes), the two 4-bit halves of byte 1 and two 16-bit values (values may be null). */
DEVXFER_API int GetColortableInfo(const char* path, char* driverName, int* languageIndex, char* languageName,
                                  unsigned char* halves, unsigned short* values);

/* ---- change-IP listener (port 2006) ---- */

typedef void (*ChangeIPAddressCallback)(const char* peerAddress);
typedef void (*ChangeIPPartsCallback)(const char* first, const char* second, const char* third);
typedef void (*ChangeIPTextCallback)(const char* text);

/* Starts the listener thread with the three callbacks (each may be null; a null one is not
 * called). The listener binds port 2006 on every local address and serves one connection at a
 * time; a peer that connects and sends nothing holds it until that peer closes or the listener
 * is stopped. The callbacks run on the listener thread and their texts are valid only during
 * the call. Returns 1 when the thread could be started, 0 otherwise; a port that is taken is
 * not reported (the thread just ends). While a listener runs, a second call changes nothing
 * and returns 1: the running listener keeps the callbacks it was started with, and no second
 * thread is left behind. A listener that has ended by itself is replaced by a new one. */
DEVXFER_API int InitChangeIPDaemon(ChangeIPAddressCallback onAddress, ChangeIPPartsCallback onParts,
                                   ChangeIPTextCallback onText);

/* Stops the listener: wakes its thread wherever it waits (in the accept or in a receive from a
 * silent peer), closes the listening socket and the open connection, and waits for the thread,
 * so that Init can start it again at once. A callback that is running is waited for. Returns 1,
 * also when nothing runs. Init and Unload may be called from any thread, also from inside a
 * callback (there Unload does not wait: the listener ends when the callback returns). */
DEVXFER_API int UnloadChangeIPDaemon(void);

#ifdef __cplusplus
}
#endif

#endif /* DEVXFER_H */
