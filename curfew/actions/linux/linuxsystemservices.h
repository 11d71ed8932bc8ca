#pragma once

#include "curfew/actions/executetask.h"
#include "linuxidletimesource.h"
#include "linuxpowersession.h"
#include "networkmanagercontrol.h"
#include "procprocesscontrol.h"
#include "xdgfileopener.h"

// The Linux system services of the task actions and the idle source, on the buses the
// environment names; one of these lives as long as the program.
struct LinuxSystemServices {
    LinuxPowerSession power;
    NetworkManagerControl network;
    XdgFileOpener files;
    ProcProcessControl processes;
    LinuxIdleTimeSource idle;
    SystemServices services{power, network, files, processes};
};
