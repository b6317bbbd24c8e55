/* Records of the CTP text helpers that cross the library's C interface: the
   key table of the body parser and the LAN search record. Plain C. */
#pragma once

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

enum CtpKeyType {
    kCtpKeyInt = 1,    /* destination: int32_t* */
    kCtpKeyChars = 2,  /* destination: char[size] */
    kCtpKeyString = 3, /* destination: std::string* (C++ callers only) */
    kCtpKeyPointer = 4 /* destination: const char** (points into the body) */
};

/* One key of a table; arrays of these are passed with their count. */
typedef struct CtpKeyTable {
    const char* key;   /* key name; one leading "-" is ignored */
    int32_t type;      /* CtpKeyType */
    void* destination; /* may be null */
    int32_t size;      /* chars: byte size of the array; int without destination: the value */
    const char* value; /* the value's first byte in the body when found, else null */
} CtpKeyTable;

/* One device found by the LAN search. Text fields hold at most size - 1
   characters and are terminated; a key missing from the reply leaves its
   field empty or 0. */
typedef struct CtpSearchRecord {
    char name[50];             /* "name" */
    char serial[40];           /* "sn" */
    char interface_name[16];   /* "intf" */
    char address[16];          /* "ip" */
    char netmask[16];          /* "netmask" */
    int32_t ctp_port;          /* "portctp" */
    int32_t dhcp_enabled;      /* "dhcpen" */
    char first_dns[16];        /* "mdns" */
    char second_dns[16];       /* "sdns" */
    char ddns_user[24];        /* "ddnsusr" */
    char ddns_password[64];    /* "ddnsp" */
    char ddns_domain[64];      /* "ddn" */
    char mac[20];              /* "mac" */
    char gateway[16];          /* "gw" */
    char version[48];          /* "version" */
    int32_t external_port;     /* "extport" */
    char external_address[16]; /* "extip" */
} CtpSearchRecord;

#ifdef __cplusplus
}
static_assert(offsetof(CtpSearchRecord, ctp_port) == 140);
static_assert(offsetof(CtpSearchRecord, first_dns) == 148);
static_assert(offsetof(CtpSearchRecord, external_port) == 416);
static_assert(sizeof(CtpSearchRecord) == 436);
#endif
