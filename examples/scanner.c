/* scanner: scans laser lines from the first sensor of the device list file
 * ("DeviceList.ini" in the current directory) and writes the point cloud as
 * a PLY file and a height map as a PNG file.
 *
 *   scanner [lines] [output directory]
 *
 * Plain C99 over the public header only. */
#define _POSIX_C_SOURCE 200809L
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include "QxLvDetect.h"
#include "example_util.h"

/* Gathers laser lines into one growing point array, then writes them as a binary PLY file and a
   grey PNG. OnLine appends on a library thread under the lock while main polls Done; main stops
   detection before it reads the results without the lock. Lines may differ in length, so both
   writers rely on lineStart: line i covers points lineStart[i] up to, but not including,
   lineStart[i + 1]. */
typedef struct SScan {
    pthread_mutex_t lock;
    int wanted;             /* lines to keep */
    int lines;              /* lines kept */
    int width;              /* the most points of one line */
    SQxLv3DPosition* points;
    int* lineStart;         /* first point of each line; lineStart[lines] = end */
    size_t capacity;        /* points */
    int failed;
} SScan;

/* Runs on a library thread: copies the line, which is valid only now. */
static int OnLine(EQxResultDataType type, SQxLaserLineData* line, void* user) {
    SScan* s = (SScan*)user;
    const SQxLv3DPosition* p = (const SQxLv3DPosition*)line->p3DPoints;
    size_t n = line->nPointCount;
    if (type != keResultDataType_Position) return 0;
    pthread_mutex_lock(&s->lock);
    /* Lines beyond wanted are dropped, because lineStart has just wanted + 1 entries and another
       line would write past its end. */
    if (s->lines < s->wanted && !s->failed) {
        size_t at = (size_t)s->lineStart[s->lines];
        if (at + n > s->capacity) {
            /* Doubling the sum keeps reallocations rare and always makes enough room, since at
               never exceeds capacity. A first line of 600 points reserves 1200. */
            size_t cap = (s->capacity + n) * 2;
            SQxLv3DPosition* grown = (SQxLv3DPosition*)realloc(s->points, cap * sizeof(*grown));
            if (!grown) {
                /* A failed realloc leaves the old block valid and still owned by points. The flag
                   also makes Done true, so main stops waiting. */
                s->failed = 1;
                pthread_mutex_unlock(&s->lock);
                return 0;
            }
            s->points = grown;
            s->capacity = cap;
        }
        if (n && p) memcpy(s->points + at, p, n * sizeof(*p));
        if ((int)n > s->width) s->width = (int)n;
        s->lines++;
        /* The end of this line is the start of the next: lines of 3 and 5 points give 0, 3, 8. The
           leading 0 comes from calloc in main. */
        s->lineStart[s->lines] = (int)(at + n);
    }
    pthread_mutex_unlock(&s->lock);
    return 0;
}

static int Done(SScan* s) {
    int done;
    pthread_mutex_lock(&s->lock);
    done = s->lines >= s->wanted || s->failed;
    pthread_mutex_unlock(&s->lock);
    return done;
}

/* ---- a minimal PNG writer: 8-bit grey, stored (uncompressed) deflate ---- */
static unsigned long Crc32(unsigned long crc, const unsigned char* p, size_t n) {
    static unsigned long table[256];
    static int ready = 0;
    size_t i;
    if (!ready) {
        unsigned long c;
        int k, b;
        for (k = 0; k < 256; k++) {
            c = (unsigned long)k;
            for (b = 0; b < 8; b++) c = (c & 1) ? 0xEDB88320UL ^ (c >> 1) : c >> 1;
            table[k] = c;
        }
        ready = 1;
    }
    crc ^= 0xFFFFFFFFUL;
    for (i = 0; i < n; i++) crc = table[(crc ^ p[i]) & 0xFF] ^ (crc >> 8);
    return crc ^ 0xFFFFFFFFUL;
}

static void Put32(unsigned char* p, unsigned long v) {
    p[0] = (unsigned char)(v >> 24), p[1] = (unsigned char)(v >> 16), p[2] = (unsigned char)(v >> 8);
    p[3] = (unsigned char)v;
}

/* The length field counts the data alone, while the CRC covers the type and the data. With n 0,
   data may be NULL, as neither the CRC loop nor fwrite touches it. */
static int Chunk(FILE* f, const char* type, const unsigned char* data, size_t n) {
    unsigned char head[8], tail[4];
    unsigned long crc;
    Put32(head, (unsigned long)n);
    memcpy(head + 4, type, 4);
    crc = Crc32(0, head + 4, 4);
    crc = Crc32(crc, data, n);
    Put32(tail, crc);
    return fwrite(head, 1, 8, f) == 8 && (n == 0 || fwrite(data, 1, n, f) == n) && fwrite(tail, 1, 4, f) == 4;
}

static int WritePng(const char* path, const unsigned char* grey, int w, int h) {
    const size_t raw = (size_t)(w + 1) * (size_t)h; /* a filter byte per row */
    /* A stored block has a 16-bit length, so it holds at most 65535 bytes. For w 640 and h 2000,
       raw is 1282000 and this gives 20 blocks, each with a 5-byte header. */
    const size_t blocks = raw / 65535 + 1;
    unsigned char* z = (unsigned char*)malloc(2 + raw + blocks * 5 + 4);
    unsigned char ihdr[13];
    /* The two running sums of Adler-32, which zlib starts at 1 and 0. */
    unsigned long a = 1, b = 0;
    size_t at = 0, done = 0, row, col;
    int ok;
    FILE* f;
    if (!z) return 0;
    z[at++] = 0x78, z[at++] = 0x01; /* zlib header: deflate, no preset */
    while (done < raw || raw == 0) {
        size_t n = raw - done > 65535 ? 65535 : raw - done;
        /* Only the block that reaches the end of raw gets the final bit; the zero type bits mean
           stored. The length and its complement follow, low byte first. */
        z[at++] = (unsigned char)(done + n == raw);
        z[at++] = (unsigned char)n, z[at++] = (unsigned char)(n >> 8);
        z[at++] = (unsigned char)~n, z[at++] = (unsigned char)(~n >> 8);
        for (; n > 0; n--, done++) {
            /* Maps the stream position to a pixel, allowing for the filter byte: with w 3,
               position 5 is row 1, col 1, so it reads grey[3]. Column 0 emits filter type 0,
               meaning no filter. */
            row = done / (size_t)(w + 1), col = done % (size_t)(w + 1);
            z[at] = col == 0 ? 0 : grey[row * (size_t)w + col - 1];
            a = (a + z[at]) % 65521UL;
            b = (b + a) % 65521UL;
            at++;
        }
        if (raw == 0) break;
    }
    /* The checksum covers the uncompressed bytes, filter bytes included, and is stored high byte
       first, unlike the block lengths. */
    Put32(z + at, (b << 16) | a);
    at += 4;
    Put32(ihdr, (unsigned long)w);
    Put32(ihdr + 4, (unsigned long)h);
    ihdr[8] = 8, ihdr[9] = 0, ihdr[10] = 0, ihdr[11] = 0, ihdr[12] = 0;
    f = fopen(path, "wb");
    ok = f != NULL;
    if (ok) ok = fwrite("\x89PNG\r\n\x1a\n", 1, 8, f) == 8;
    if (ok) ok = Chunk(f, "IHDR", ihdr, sizeof ihdr);
    if (ok) ok = Chunk(f, "IDAT", z, at);
    if (ok) ok = Chunk(f, "IEND", NULL, 0);
    /* fclose flushes buffered data, so its failure counts as a failed write. It also runs when an
       earlier chunk failed. */
    if (f && fclose(f) != 0) ok = 0;
    free(z);
    return ok;
}

/* ---- outputs ---- */
static int WritePly(const char* path, const SScan* s) {
    FILE* f = fopen(path, "wb");
    int i, ok = 1;
    int n = s->lineStart[s->lines];
    if (!f) return 0;
    fprintf(f, "ply\nformat binary_little_endian 1.0\ncomment libQxLvDetect scanner\nelement vertex %d\n", n);
    fprintf(f, "property float x\nproperty float y\nproperty float z\nend_header\n");
    for (i = 0; i < n && ok; i++) {
        float v[3];
        v[0] = (float)s->points[i].x, v[1] = (float)s->points[i].y, v[2] = (float)s->points[i].z;
        ok = fwrite(v, sizeof v, 1, f) == 1; /* x86-64 is little-endian */
    }
    /* fclose stands first so that the file is closed even when ok is already 0. */
    return fclose(f) == 0 && ok;
}

/* One row per line, one column per point; nearer (smaller z) is brighter. */
static int WriteHeightMap(const char* path, const SScan* s) {
    /* At least 1 by 1, since PNG does not allow a zero width or height. */
    int w = s->width > 0 ? s->width : 1, h = s->lines > 0 ? s->lines : 1, r, c, ok;
    double lo = 1e300, hi = -1e300;
    /* Zero-filled, so the cells after the end of a short line stay black, apart from measured
       points, which start at 55. */
    unsigned char* grey = (unsigned char*)calloc((size_t)w * (size_t)h, 1);
    int n = s->lineStart[s->lines];
    if (!grey) return 0;
    for (c = 0; c < n; c++) {
        if (s->points[c].z < lo) lo = s->points[c].z;
        if (s->points[c].z > hi) hi = s->points[c].z;
    }
    for (r = 0; r < s->lines; r++)
        for (c = s->lineStart[r]; c < s->lineStart[r + 1]; c++) {
            /* With lo 10 and hi 20, z 15 gives t 0.5 and grey 155; the nearest point gets 255. A
               flat scan takes 1.0, which avoids dividing by zero. */
            double t = hi > lo ? (hi - s->points[c].z) / (hi - lo) : 1.0;
            grey[(size_t)r * (size_t)w + (size_t)(c - s->lineStart[r])] = (unsigned char)(55 + 200 * t);
        }
    ok = WritePng(path, grey, w, h);
    free(grey);
    return ok;
}

int main(int argc, char** argv) {
    int lines = argc > 1 ? atoi(argv[1]) : 2000;
    const char* dir = argc > 2 ? argv[2] : ".";
    int count = 8, err = 0, r, waited;
    SQxLvNubraInfo found[8];
    QxLvDeviceHandle h;
    SScan scan;
    char ply[4096], png[4096];
    g_program = "scanner";
    if (lines < 1 || lines > 1000000) lines = 2000;
    memset(&scan, 0, sizeof scan);
    pthread_mutex_init(&scan.lock, NULL);
    scan.wanted = lines;
    scan.lineStart = (int*)calloc((size_t)lines + 1, sizeof(int));
    if (!scan.lineStart) return 1;

    if (FindSensors(found, &count, 1)) return 1;
    h = QxLv_OpenDevice(&found[0], NULL, &err);
    if (!h) return Fail("QxLv_OpenDevice", err);
    printf("scanner: sensor %.16s opened\n", found[0].szIP);

    if ((r = QxLv_BeginDetectLaser(h)) != 0) return Fail("QxLv_BeginDetectLaser", r);
    /* The belt moves 0.5 per line. */
    QxLv_SetPointCloudProcMode(h, QXLV_POSITION_BY_FIXED_STEP);
    QxLv_SetLaserLineFixedStep(h, 0.5);
    if ((r = QxLv_StartAutoDetectEx(h, keResultDataType_Position, 0, OnLine, &scan)) != 0)
        return Fail("QxLv_StartAutoDetectEx", r);
    /* Sleeps add up to at most 60 s. If the time runs out, the lines kept so far are still
       written, provided there is at least one. */
    for (waited = 0; !Done(&scan) && waited < 60000; waited += 10) SleepMs(10);
    QxLv_StopAutoDetect(h);
    QxLv_EndDetectLaser(h);
    QxLv_CloseDevice(h);
    QxLv_Destroy();

    if (scan.failed || scan.lines == 0) return Fail("scanning", keErrorCode_NoResult);
    snprintf(ply, sizeof ply, "%s/scan.ply", dir);
    snprintf(png, sizeof png, "%s/heightmap.png", dir);
    if (!WritePly(ply, &scan)) return Fail("writing the PLY file", keErrorCode_WriteFailed);
    if (!WriteHeightMap(png, &scan)) return Fail("writing the PNG file", keErrorCode_WriteFailed);
    printf("scanner: %d lines, %d points\n", scan.lines, scan.lineStart[scan.lines]);
    printf("scanner: point cloud %s\n", ply);
    printf("scanner: height map  %s (%dx%d)\n", png, scan.width, scan.lines);
    free(scan.points);
    free(scan.lineStart);
    pthread_mutex_destroy(&scan.lock);
    return 0;
}
