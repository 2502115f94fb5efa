"""Processes as Linux shows them in /proc: the children of the office's starter, and whether the
office still runs (a zombie does not)."""
import os
from typing import List


def child_processes(pid: int) -> List[int]:
    """The children of a process, from every one of its threads."""
    children: List[int] = []
    try:
        for task in os.listdir("/proc/%d/task" % pid):
            with open("/proc/%d/task/%s/children" % (pid, task)) as f:
                children += [int(c) for c in f.read().split()]
    except OSError:
        pass
    return children


def running(pid: int) -> bool:
    """Whether the process exists and has not ended (a zombie or a dead task has)."""
    try:
        with open("/proc/%d/stat" % pid) as f:
            return f.read().rsplit(")", 1)[1].split()[0] not in ("Z", "X")
    except (OSError, IndexError):
        return False
