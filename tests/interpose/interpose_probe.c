/* Shows what the interposer does under the environment a test sets: three getentropy
 * calls of 8, 16 and 4 bytes, then one realtime clock read, one line each. */
#include <errno.h>
#include <stdio.h>
#include <time.h>
#include <unistd.h>

int main(void) {
    const size_t sizes[] = {8, 16, 4};
    unsigned char buf[16];
    for (int i = 0; i < 3; ++i) {
        errno = 0;
        int rc = getentropy(buf, sizes[i]);
        printf("getentropy %d %d\n", rc, rc == 0 ? 0 : errno);
    }
    struct timespec ts = {0, 0};
    errno = 0;
    int rc = clock_gettime(CLOCK_REALTIME, &ts);
    printf("clock %d %d %lld:%ld\n", rc, rc == 0 ? 0 : errno, (long long)ts.tv_sec, ts.tv_nsec);
    return 0;
}
