/* A loopback TCP proxy of the benchmark's own that holds every chunk of
 * bytes for a fixed time in each direction, as a network between a client
 * and its server would: a request and its answer then take twice the delay
 * more than they take without it.
 *
 *   delay_proxy LISTEN_PORT SERVER_PORT DELAY_US
 *
 * Listens on 127.0.0.1:LISTEN_PORT; each connection is joined to a new one
 * to 127.0.0.1:SERVER_PORT. Bytes are held DELAY_US microseconds from the
 * moment they arrive (each direction on its own; order kept). Prints
 * "ready" on standard output once it listens; runs until it is killed. */
#define _GNU_SOURCE
#include <arpa/inet.h>
#include <errno.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <pthread.h>
#include <signal.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

struct chunk {
    struct chunk* next;
    struct timespec due;
    size_t size; /* 0: the end of the stream */
    char bytes[];
};

struct direction {
    int from, to;
    long delay_ns;
    pthread_mutex_t lock;
    pthread_cond_t more;
    struct chunk *head, *tail;
};

static void add_ns(struct timespec* t, long ns) {
    t->tv_nsec += ns;
    while (t->tv_nsec >= 1000000000L) {
        t->tv_nsec -= 1000000000L;
        t->tv_sec += 1;
    }
}

static void push(struct direction* d, struct chunk* c) {
    clock_gettime(CLOCK_MONOTONIC, &c->due);
    add_ns(&c->due, d->delay_ns);
    c->next = NULL;
    pthread_mutex_lock(&d->lock);
    if (d->tail) d->tail->next = c;
    else d->head = c;
    d->tail = c;
    pthread_cond_signal(&d->more);
    pthread_mutex_unlock(&d->lock);
}

static void* reader(void* arg) {
    struct direction* d = arg;
    for (;;) {
        struct chunk* c = malloc(sizeof *c + 65536);
        if (!c) abort();
        ssize_t n = read(d->from, c->bytes, 65536);
        c->size = n > 0 ? (size_t)n : 0;
        push(d, c);
        if (n <= 0) return NULL;
    }
}

static void* writer(void* arg) {
    struct direction* d = arg;
    for (;;) {
        pthread_mutex_lock(&d->lock);
        while (!d->head) pthread_cond_wait(&d->more, &d->lock);
        struct chunk* c = d->head;
        d->head = c->next;
        if (!d->head) d->tail = NULL;
        pthread_mutex_unlock(&d->lock);
        while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &c->due, NULL) == EINTR) {
        }
        if (c->size == 0) {
            free(c);
            shutdown(d->to, SHUT_WR);
            return NULL;
        }
        for (size_t done = 0; done < c->size;) {
            ssize_t n = write(d->to, c->bytes + done, c->size - done);
            if (n <= 0) {
                free(c);
                shutdown(d->from, SHUT_RD);
                return NULL;
            }
            done += (size_t)n;
        }
        free(c);
    }
}

static long delay_ns;
static int server_port;

static void* join(void* arg) {
    int client = (int)(intptr_t)arg;
    int server = socket(AF_INET, SOCK_STREAM, 0);
    struct sockaddr_in to = {.sin_family = AF_INET, .sin_port = htons((uint16_t)server_port)};
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (server < 0 || connect(server, (struct sockaddr*)&to, sizeof to) != 0) {
        close(client);
        if (server >= 0) close(server);
        return NULL;
    }
    int one = 1;
    setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    setsockopt(server, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    struct direction up = {client, server, delay_ns, PTHREAD_MUTEX_INITIALIZER, PTHREAD_COND_INITIALIZER, NULL, NULL};
    struct direction down = {server, client, delay_ns, PTHREAD_MUTEX_INITIALIZER, PTHREAD_COND_INITIALIZER, NULL, NULL};
    pthread_t t[4];
    pthread_create(&t[0], NULL, reader, &up);
    pthread_create(&t[1], NULL, writer, &up);
    pthread_create(&t[2], NULL, reader, &down);
    pthread_create(&t[3], NULL, writer, &down);
    for (int i = 0; i < 4; i++) pthread_join(t[i], NULL);
    close(client);
    close(server);
    return NULL;
}

int main(int argc, char** argv) {
    if (argc != 4) {
        fprintf(stderr, "usage: delay_proxy LISTEN_PORT SERVER_PORT DELAY_US\n");
        return 2;
    }
    signal(SIGPIPE, SIG_IGN);
    int listen_port = atoi(argv[1]);
    server_port = atoi(argv[2]);
    delay_ns = atol(argv[3]) * 1000L;
    int s = socket(AF_INET, SOCK_STREAM, 0);
    int one = 1;
    setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    struct sockaddr_in at = {.sin_family = AF_INET, .sin_port = htons((uint16_t)listen_port)};
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (bind(s, (struct sockaddr*)&at, sizeof at) != 0 || listen(s, 16) != 0) {
        perror("delay_proxy");
        return 1;
    }
    printf("ready\n");
    fflush(stdout);
    for (;;) {
        int c = accept(s, NULL, NULL);
        if (c < 0) continue;
        pthread_t t;
        pthread_create(&t, NULL, join, (void*)(intptr_t)c);
        pthread_detach(t);
    }
}
