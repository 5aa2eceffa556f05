/* Preloaded into the monitor: the port listing shows the paths named in
 * TL_USB_PORTS (colon-separated, each PATH or PATH=SERIAL, either followed by
 * @VID.PID in hex for another USB device) that exist, each as a KOLT-4 on USB
 * unless given another identity, so that simulated devices on
 * pseudo-terminals look like USB devices with or without serial numbers, or
 * like some other USB serial adapter. While the file named in TL_LIST_FAIL
 * exists the listing fails, as libserialport's does when it cannot read the
 * system's ports. Every libserialport call the monitor's
 * listing makes is answered here. */
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

enum sp_return { SP_OK = 0, SP_ERR_FAIL = -2 };
enum sp_transport { SP_TRANSPORT_NATIVE, SP_TRANSPORT_USB, SP_TRANSPORT_BLUETOOTH };

struct sp_port {
    char* name;
    char* serial; /* NULL when none */
    int vid, pid;
};

static const char* failure = NULL; /* the last listing's, NULL when it worked */

enum sp_return sp_list_ports(struct sp_port*** list) {
    const char* fail = getenv("TL_LIST_FAIL");
    struct stat flag;
    failure = NULL;
    if (fail && *fail && stat(fail, &flag) == 0) {
        failure = "made to fail by the test";
        *list = NULL;
        return SP_ERR_FAIL;
    }
    const char* wanted = getenv("TL_USB_PORTS");
    char* all = strdup(wanted ? wanted : "");
    size_t n = 0, cap = 8;
    struct sp_port** ports = calloc(cap + 1, sizeof *ports);
    for (char *save = NULL, *item = strtok_r(all, ":", &save); item; item = strtok_r(NULL, ":", &save)) {
        int vid = 0x0483, pid = 0xA26A;
        char* at = strrchr(item, '@');
        if (at) {
            *at = '\0';
            char* dot = NULL;
            vid = (int)strtol(at + 1, &dot, 16);
            pid = dot && *dot == '.' ? (int)strtol(dot + 1, NULL, 16) : -1;
        }
        char* eq = strchr(item, '=');
        if (eq) *eq = '\0';
        struct stat st;
        if (stat(item, &st) != 0) continue; /* not there now */
        if (n == cap) {
            cap *= 2;
            ports = realloc(ports, (cap + 1) * sizeof *ports);
        }
        struct sp_port* p = calloc(1, sizeof *p);
        p->name = strdup(item);
        p->serial = eq && eq[1] ? strdup(eq + 1) : NULL;
        p->vid = vid;
        p->pid = pid;
        ports[n++] = p;
    }
    ports[n] = NULL;
    free(all);
    *list = ports;
    return SP_OK;
}

void sp_free_port_list(struct sp_port** list) {
    for (struct sp_port** it = list; *it; ++it) {
        free((*it)->name);
        free((*it)->serial);
        free(*it);
    }
    free(list);
}

char* sp_get_port_name(const struct sp_port* p) { return p->name; }
enum sp_transport sp_get_port_transport(const struct sp_port* p) {
    (void)p;
    return SP_TRANSPORT_USB;
}
enum sp_return sp_get_port_usb_vid_pid(const struct sp_port* p, int* vid, int* pid) {
    *vid = p->vid;
    *pid = p->pid;
    return SP_OK;
}
char* sp_get_port_usb_serial(const struct sp_port* p) { return p->serial; }
int sp_last_error_code(void) { return failure ? 5 /* EIO */ : 0; }
char* sp_last_error_message(void) { return failure ? strdup(failure) : NULL; }
void sp_free_error_message(char* m) { free(m); }
