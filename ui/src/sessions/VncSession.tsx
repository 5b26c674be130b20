// The chunk the session area loads for VNC tabs.
export { default } from "./VncView";
